"""Every attribute of every entry of an input, as a script walking an archive's index would."""
import sys

import quorvel

with quorvel.open(sys.argv[1]) as source:
    for e in source:
        (e.id, e.type, e.type_label, e.size, e.stored_size, e.offset, e.flags, e.compressed, e.namespace)
