"""The bytes of every entry of an input, read front to back."""
import sys

import quorvel


def main(path):
    with quorvel.open(path) as source:
        for entry in source.entries(order="offset"):
            source.read(entry)


main(sys.argv[1])
