"""The bytes of every entry of an input, read front to back."""
import sys

import quorvel

with quorvel.open(sys.argv[1]) as source:
    for entry in source.entries(order="offset"):
        source.read(entry)
