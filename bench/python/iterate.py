"""Every attribute of every entry of an input, as a script walking an archive's index would.

The loop sits in a function, as in any script past a few lines: at module level every name it
touches is a dictionary lookup, which costs more than the module's part of the walk."""
import sys

import quorvel


def main(path):
    with quorvel.open(path) as source:
        for e in source:
            (e.id, e.type, e.type_label, e.size, e.stored_size, e.offset, e.flags, e.compressed, e.namespace)


main(sys.argv[1])
