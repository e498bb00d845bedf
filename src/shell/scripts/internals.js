// internals: written with the bridge
