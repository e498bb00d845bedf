// updater: written with the bridge
