// process: written with the bridge
