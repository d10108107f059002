"""DAT files of the game client and QVA archives: open, iterate, read, decode and pack.

The work is done by the compiled module ``quorvel._quorvel``, built from the same libraries as the
``quorvel-tools`` program; see docs/python.md for examples.
"""

from ._quorvel import (
    Entry,
    Error,
    QvaWriter,
    Source,
    decode_landblock,
    decode_spell_table,
    decode_weenie,
    decode_weenie_table,
    open,
    pack,
)

__all__ = [
    "Entry",
    "Error",
    "QvaWriter",
    "Source",
    "decode_landblock",
    "decode_spell_table",
    "decode_weenie",
    "decode_weenie_table",
    "open",
    "pack",
]
