// notification: written with the bridge
