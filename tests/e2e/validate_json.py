#!/usr/bin/env python3
"""Checks JSON text against a JSON Schema (draft 2020-12): validate_json.py SCHEMA FILE.

References to the other schemas beside SCHEMA ("records.schema.json#/$defs/weenie") are resolved by
their "$id", which is each schema's file name.

FILE holds one JSON document, or JSON Lines (one document per line); each document is parsed with
Python's own parser and validated. Every failure is printed as 'line N: message'; the exit status is
1 when any document fails, 2 when the schema itself is invalid.
"""
import json
import pathlib
import sys

import jsonschema


def main() -> int:
    schema_path, file_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        print(f"schema {schema_path}: {e.message}")
        return 2
    # Every schema beside this one, by its $id, so that schemas can share definitions with $ref.
    store = {}
    for path in pathlib.Path(schema_path).parent.glob("*.schema.json"):
        with open(path, encoding="utf-8") as f:
            other = json.load(f)
        store[other.get("$id", path.name)] = other
    resolver = jsonschema.RefResolver.from_schema(schema, store=store)
    validator = jsonschema.Draft202012Validator(schema, resolver=resolver)
    with open(file_path, encoding="utf-8") as f:
        text = f.read()
    try:
        documents = [(1, json.loads(text))]
    except json.JSONDecodeError:
        documents = []
        for number, line in enumerate(text.splitlines(), 1):
            try:
                documents.append((number, json.loads(line)))
            except json.JSONDecodeError as e:
                print(f"line {number}: not JSON: {e}")
                return 1
    if not documents:
        print("no JSON document")
        return 1
    failed = False
    for number, document in documents:
        for error in validator.iter_errors(document):
            path = "/".join(str(p) for p in error.absolute_path)
            print(f"line {number}: {path}: {error.message}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
