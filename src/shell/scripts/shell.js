// shell: written with the bridge
