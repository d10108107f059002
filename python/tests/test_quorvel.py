"""Tests of the quorvel Python package on inputs made here: make-sample's DAT files and archives packed
from a directory this test writes."""

import json
import os
import random
import subprocess
import tempfile
import threading
import unittest
from pathlib import Path

import quorvel

TOOLS = os.environ["QUORVEL_TOOLS_EXE"]
MAKE_SAMPLE = os.environ["QUORVEL_MAKE_SAMPLE_EXE"]

# Loose entry files: (id, type, bytes). The repeated bytes compress; the short ones do not.
PACKED = [
    (0x06000010, 0x6, b"texture " * 64),
    (0x0A000002, 0xA, b"\x01\x02\x03"),
    (0x01000005, 0x1, bytes(range(256)) * 4),
    (0x0E000001, 0xE, b""),
]


def run_tool(*args: str) -> str:
    return subprocess.run([TOOLS, *args], check=True, capture_output=True, text=True).stdout


def tool_json(*args: str) -> object:
    return json.loads(run_tool(*args, "--json"))


def tool_lines(*args: str) -> list[object]:
    return [json.loads(line) for line in run_tool(*args).splitlines()]


class QuorvelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = Path(cls.tmp.name)
        subprocess.run([MAKE_SAMPLE, str(cls.dir)], check=True, capture_output=True)
        cls.portal = cls.dir / "portal.dat"
        cls.cell = cls.dir / "cell.dat"
        loose = cls.dir / "loose"
        loose.mkdir()
        for id_, type_, data in PACKED:
            (loose / f"{id_:08X}.{type_:X}").write_bytes(data)
        cls.loose = loose
        cls.archive = cls.dir / "data.qva"
        run_tool("qva-pack", "-c", str(loose), str(cls.archive))

    @classmethod
    def tearDownClass(cls) -> None:
        cls.tmp.cleanup()

    def test_open_gives_kind_length_and_the_meta_that_meta_json_shows(self) -> None:
        with quorvel.open(self.portal) as dat:
            self.assertEqual(dat.kind, "DAT")
            self.assertEqual(len(dat), 10)
            self.assertEqual(dat.meta, tool_json("meta", str(self.portal)))
        with quorvel.open(str(self.archive)) as qva:
            self.assertEqual(qva.kind, "QVA")
            self.assertEqual(len(qva), len(PACKED))
            self.assertEqual(qva.meta, tool_json("meta", str(self.archive)))
            self.assertEqual(qva.meta["namespaces"], [{"namespace": "eor/portal", "entryCount": len(PACKED)}])

    def test_source_weenies_and_landblocks_are_the_exports_lines(self) -> None:
        with quorvel.open(self.portal) as source:
            weenies = source.weenies()
        self.assertEqual(weenies, tool_lines("weenie-export", str(self.portal)))
        self.assertTrue(any(line["key"] is None for line in weenies) and any(line["key"] for line in weenies))
        with quorvel.open(self.cell) as source:
            landblocks = source.landblocks()
        self.assertEqual(landblocks, tool_lines("landblock-export", str(self.cell)))
        self.assertTrue(any(line["info"] for line in landblocks))
        with quorvel.open(str(self.archive)) as qva:
            self.assertEqual(qva.landblocks(namespace="eor/portal"),
                             tool_lines("landblock-export", str(self.archive), "--namespace", "eor/portal"))
            with self.assertRaisesRegex(quorvel.Error, 'Namespace "eor/cell" not found in the archive'):
                qva.weenies(namespace="eor/cell")

    def test_decoders_give_the_json_forms_of_the_program(self) -> None:
        lines = tool_lines("weenie-export", str(self.portal))
        with quorvel.open(self.portal) as source:
            for line in lines:
                data = source.read(line["id"])
                if line["key"] is None:
                    self.assertEqual({"id": line["id"], "hex": line["hex"], "weenie": quorvel.decode_weenie(data)},
                                     tool_json("weenie", str(self.portal), line["hex"]))
                else:
                    table = quorvel.decode_weenie_table(data)
                    self.assertEqual(table["tableId"], line["id"])
                    self.assertIn({"key": line["key"], "weenie": line["weenie"]}, table["weenies"])
            spells = quorvel.decode_spell_table(source.read(0x0E00000E))
        self.assertEqual(spells["id"], 0x0E00000E)
        self.assertTrue(spells["spells"] and all("name" in spell for spell in spells["spells"]))
        with quorvel.open(self.cell) as source:
            for line in tool_lines("landblock-export", str(self.cell)):
                terrain = source.read(line["id"])
                info_id = (line["id"] & 0xFFFF0000) | 0xFFFE
                info = source.read(info_id) if line["info"] else None
                self.assertEqual(quorvel.decode_landblock(terrain, info),
                                 tool_json("landblock", str(self.cell), line["hex"]))
        with self.assertRaises(quorvel.Error):
            quorvel.decode_weenie(b"\x01")

    def test_open_follows_the_programs_extension_and_sibling_rules(self) -> None:
        with quorvel.open(self.dir / "data") as source:
            self.assertEqual(source.kind, "QVA")
        with quorvel.open(self.dir / "portal.bak") as source:
            self.assertEqual(source.kind, "DAT")
        with self.assertRaises(quorvel.Error) as raised:
            quorvel.open(self.dir / "absent\tname")
        self.assertEqual(str(raised.exception),
                         f'Could not open provider for "{self.dir}/absent\\tname". Expected .qva or .dat')

    def test_iteration_yields_every_entry_in_id_order_with_its_index_data(self) -> None:
        with quorvel.open(self.archive) as source:
            entries = list(source)
        self.assertEqual([e.id for e in entries], sorted(id_ for id_, _, _ in PACKED))
        by_id = {id_: (type_, data) for id_, type_, data in PACKED}
        for entry in entries:
            type_, data = by_id[entry.id]
            self.assertEqual((entry.type, entry.size, entry.namespace), (type_, len(data), "eor/portal"))
            self.assertEqual(entry.compressed, entry.flags == 1)
            self.assertEqual(entry.compressed, entry.stored_size < entry.size)
            self.assertEqual(entry.to_dict()["id"], entry.id)
        self.assertEqual(entries[0].type_label, "Model (OBJ)")
        with quorvel.open(self.portal) as dat:
            self.assertTrue(all(e.namespace is None for e in dat))
            listed = run_tool("list", str(self.portal))
            for entry in dat:
                self.assertIn(f"{entry.id:08X}", listed)

    def test_iteration_past_many_batches_gives_lists_fields_and_stops_at_a_damaged_record(self) -> None:
        # Several thousand entries of two namespaces and four types, one naming no type, some compressed.
        writer = quorvel.QvaWriter(compress=True)
        for i in range(2600):
            data = b"ab" * (i % 300) if i % 3 else bytes(range(i % 200))
            writer.add(0x10000 + i, (0x1, 0x6, 0xA, 0x99)[i % 4], data, namespace=("eor/portal", "eor/cell")[i % 2])
        path = self.dir / "many.qva"
        writer.write(path)
        listed = [{"type_label" if k == "typeLabel" else k: v for k, v in line.items() if k != "hex"}
                  for line in tool_lines("list", "--json", str(path))]
        with quorvel.open(path) as source:
            entries = list(source)
            self.assertEqual([{k: v for k, v in e.to_dict().items() if k != "stored_size"} for e in entries], listed)
            self.assertEqual({e.type_label for e in entries if e.type == 0x99}, {"Unknown"})
            self.assertTrue(all(e.compressed == (e.stored_size < e.size) for e in entries))
            self.assertTrue(any(e.compressed for e in entries) and not all(e.compressed for e in entries))
            self.assertEqual([e.id for e in source.entries(types=[0x99], namespace="eor/cell")],
                             [line["id"] for line in listed if line["type"] == 0x99 and line["namespace"] == "eor/cell"])
            self.assertEqual(entries, list(source))
            self.assertNotEqual(entries[0], entries[1])
            first = entries[0]
            self.assertEqual(repr(first), f"<quorvel.Entry eor/cell:{first.id:08X} type=0x{first.type:X} size={first.size}>")
            with self.assertRaises(TypeError):
                hash(first)
            index_offset = source.meta["indexOffset"]
        # The first byte of the namespace of the 1200th index record (60 bytes each) made zero.
        image = bytearray(path.read_bytes())
        image[index_offset + 60 * 1200] = 0
        path.write_bytes(image)
        with quorvel.open(path) as source:
            walked = []
            with self.assertRaises(quorvel.Error):
                for entry in source:
                    walked.append(entry)
        self.assertEqual(walked, entries[:1200])

    def test_entries_filter_like_unpack_and_order_by_offset(self) -> None:
        with quorvel.open(self.archive) as source:
            self.assertEqual([e.id for e in source.entries(types=[0x6, 0xA])], [0x06000010, 0x0A000002])
            self.assertEqual([e.id for e in source.entries(ids={0x0E000001, 0x12345678})], [0x0E000001])
            self.assertEqual(len(list(source.entries(namespace="eor/portal"))), len(PACKED))
            self.assertEqual(list(source.entries(namespace="eor/cell")), [])
            offsets = [e.offset for e in source.entries(order="offset")]
            self.assertEqual(offsets, sorted(offsets))
        with quorvel.open(self.portal) as dat:
            self.assertEqual(len(list(dat.entries(namespace="ignored/by-dat"))), 10)

    def test_reads_equal_the_exported_bytes(self) -> None:
        out = self.dir / "exported"
        for path in (self.portal, self.archive):
            with quorvel.open(path) as source:
                for entry in source:
                    run_tool("export", str(path), hex(entry.id), "-o", str(out))
                    exported = out.read_bytes()
                    self.assertEqual(source.read(entry), exported)
                    self.assertEqual(source.read(entry.id), exported)
                    if not entry.compressed:
                        self.assertEqual(source.read_stored(entry), exported)
                    self.assertEqual(len(source.read_stored(entry)), entry.stored_size)

    def test_size_is_the_recorded_length_and_decoded_size_what_read_gives(self) -> None:
        for path in (self.portal, self.archive):
            with quorvel.open(path) as source:
                for entry in source:
                    self.assertEqual(source.decoded_size(entry), len(source.read(entry)), f"{entry.id:08X}")
                    if path == self.archive or not entry.compressed:
                        self.assertEqual(entry.size, len(source.read(entry)), f"{entry.id:08X}")
        with quorvel.open(self.portal) as dat:
            # A DAT directory records the stored length only.
            texture = next(e for e in dat.entries(ids=[0x06000002]))
            self.assertTrue(texture.compressed)
            self.assertEqual((texture.size, texture.stored_size), (855, 855))
            self.assertEqual(dat.decoded_size(texture), 1048)
            with quorvel.open(self.archive) as qva:
                with self.assertRaises(ValueError):
                    qva.decoded_size(texture)

    def test_errors_and_their_types(self) -> None:
        with quorvel.open(self.archive) as source:
            with self.assertRaises(KeyError):
                source.read(0x7FFFFFFF)
            with self.assertRaises(TypeError):
                source.read("0x06000010")
            with self.assertRaises(ValueError):
                source.entries(order="size")
            with self.assertRaises(ValueError):
                source.entries(namespace="")
            with self.assertRaises(quorvel.Error) as raised:
                source.read(0x06000010, namespace="")
            self.assertTrue(str(raised.exception).startswith("Invalid namespace: "))
            # Numbers outside 32 bits are values out of range; anything but an int is the wrong type.
            for numbers in ([-1], [2**32], [2**33], [6, -(2**70)]):
                for key in ("types", "ids"):
                    with self.assertRaises(ValueError, msg=f"{key}={numbers}"):
                        source.entries(**{key: numbers})
            with self.assertRaises(ValueError) as raised:
                source.entries(ids=[2**33])
            self.assertEqual(str(raised.exception), "an id must be from 0 to 4294967295, not 8589934592")
            for numbers in (["6"], [1.5], [None]):
                for key in ("types", "ids"):
                    with self.assertRaises(TypeError, msg=f"{key}={numbers}"):
                        source.entries(**{key: numbers})
        with self.assertRaises(ValueError):
            source.read(0x06000010)
        broken = self.dir / "broken.qva"
        broken.write_bytes(b"not an archive")
        with self.assertRaises(quorvel.Error):
            quorvel.open(broken)
        bad = self.dir / "bad"
        bad.mkdir()
        (bad / "zz.06").write_bytes(b"x")
        with self.assertRaises(quorvel.Error) as raised:
            quorvel.pack(bad, self.dir / "bad.qva")
        self.assertEqual(str(raised.exception), "Invalid hex ID in filename: zz.06")
        self.assertIsInstance(raised.exception.__cause__, quorvel.Error)
        self.assertEqual(str(raised.exception.__cause__), "invalid digit found in string")
        self.assertFalse((self.dir / "bad.qva").exists())

    def test_pack_and_writer_build_archives_that_read_back(self) -> None:
        packed = self.dir / "cells.qva"
        self.assertEqual(quorvel.pack(self.loose, packed, compress=False), len(PACKED))
        with quorvel.open(packed) as source:
            self.assertEqual({e.namespace for e in source}, {"eor/cell"})
            self.assertFalse(any(e.compressed for e in source))
            self.assertEqual({(e.id, source.read(e)) for e in source}, {(i, d) for i, _, d in PACKED})
        in_parallel = self.dir / "parallel.qva"
        quorvel.pack(self.loose, in_parallel, jobs=2)
        self.assertEqual(in_parallel.read_bytes(), self.archive.read_bytes())
        quorvel.pack(self.loose, in_parallel, jobs=32)
        self.assertEqual(in_parallel.read_bytes(), self.archive.read_bytes())
        # The command line's limits: 1 to 32 threads (0 here for one per core).
        refused = self.dir / "refused.qva"
        for jobs in (33, -1, 4_000_000_000):
            with self.assertRaises(ValueError, msg=f"jobs={jobs}"):
                quorvel.pack(self.loose, refused, jobs=jobs)
        with self.assertRaises(TypeError):
            quorvel.pack(self.loose, refused, jobs="2")
        self.assertFalse(refused.exists())

        writer = quorvel.QvaWriter(compress=True)
        writer.add(7, 0x6, b"a" * 1000)
        writer.add(7, 0x6, b"cell bytes", namespace="eor/cell")
        with self.assertRaises(quorvel.Error):
            writer.add(7, 0x6, b"again")
        written = self.dir / "written.qva"
        writer.write(written)
        with self.assertRaises(ValueError):
            writer.write(written)
        with quorvel.open(written) as source:
            self.assertEqual([(e.namespace, e.id) for e in source], [("eor/cell", 7), ("eor/portal", 7)])
            self.assertEqual(source.read(7, namespace="eor/portal"), b"a" * 1000)
            self.assertEqual(source.read(7, namespace="eor/cell"), b"cell bytes")
            with self.assertRaises(quorvel.Error):
                source.read(7)

    def test_pack_with_dictionaries_is_qva_pack_dict_and_reads_back(self) -> None:
        # 300 records of one type that share their words but not their numbers: a dictionary pays.
        rng = random.Random(21)
        words = ["strength", "endurance", "quickness", "focus", "level", "health", "stamina", "mana"]

        def fields() -> str:
            return "; ".join(f"{word}={rng.randint(0, 999)}" for word in rng.sample(words, 6))

        records = {0x02000000 + i: f"template; {fields()}".encode() for i in range(300)}
        loose = self.dir / "records"
        loose.mkdir()
        for id_, data in records.items():
            (loose / f"{id_:08X}.2").write_bytes(data)
        packed = self.dir / "records.qva"
        self.assertEqual(quorvel.pack(loose, packed, dictionaries=True, jobs=2), len(records))
        run_tool("qva-pack", "-c", "--dict", str(loose), str(self.dir / "by-tool.qva"))
        self.assertEqual(packed.read_bytes(), (self.dir / "by-tool.qva").read_bytes())
        with quorvel.open(packed) as source:
            self.assertEqual(source.meta["version"], 3)
            self.assertEqual(source.meta["dictionaries"]["count"], 1)
            self.assertEqual(source.meta, tool_json("meta", str(packed)))
            self.assertEqual({e.id: source.read(e) for e in source}, records)
        with self.assertRaises(ValueError):
            quorvel.pack(loose, self.dir / "raw.qva", compress=False, dictionaries=True)
        self.assertFalse((self.dir / "raw.qva").exists())

    def test_one_source_reads_from_two_threads(self) -> None:
        with quorvel.open(self.archive) as source:
            entries = list(source)
            expected = [source.read(e) for e in entries]
            results: list[list[bytes]] = [[], []]

            def read_all(slot: int) -> None:
                for _ in range(50):
                    results[slot] = [source.read(e) for e in entries]

            threads = [threading.Thread(target=read_all, args=(i,)) for i in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
        self.assertEqual(results, [expected, expected])


if __name__ == "__main__":
    unittest.main()
