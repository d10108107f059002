// quorvel.Entry and the iterator that yields them, as native types: a walk over a million entries then
// costs no binding dispatch per entry or attribute. Also their conversions at the binding layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

#include <pybind11/pybind11.h>

#include "quorvel/dat/source.hpp"

namespace quorvel::python {

/// Defines quorvel.Entry and quorvel.EntryIterator in `module`.
void register_entries(pybind11::module_& module);

/// Which entries of a walk an iterator yields: those of the given types and ids, all when not given.
struct EntryFilter {
    std::optional<std::unordered_set<std::uint32_t>> types;
    std::optional<std::unordered_set<std::uint32_t>> ids;

    bool keeps(const SourceEntry& entry) const {
        return (!types || types->contains(entry.type)) && (!ids || ids->contains(entry.id));
    }
};

/// A quorvel.EntryIterator, as a type of its own so that signatures name it.
struct EntryIterator {
    pybind11::object iterator;
};

/// An iterator yielding the entries of `cursor` that `filter` keeps, as quorvel.Entry objects. It
/// keeps `source`, the cursor's source, open and reads it a batch at a time; a failed read raises.
EntryIterator entry_iterator(std::shared_ptr<const Source> source, EntryCursor cursor, EntryFilter filter);

/// The record behind `object`, or null when it is no quorvel.Entry.
const SourceEntry* entry_record(pybind11::handle object);

}  // namespace quorvel::python

// Accepts a quorvel.Entry wherever a binding takes a SourceEntry.
template <>
struct pybind11::detail::type_caster<quorvel::SourceEntry> {
    PYBIND11_TYPE_CASTER(quorvel::SourceEntry, const_name("quorvel._quorvel.Entry"));

    bool load(handle source, bool) {
        const auto* record = quorvel::python::entry_record(source);
        if (record) value = *record;
        return record != nullptr;
    }
};

template <>
struct pybind11::detail::type_caster<quorvel::python::EntryIterator> {
    PYBIND11_TYPE_CASTER(quorvel::python::EntryIterator, const_name("quorvel._quorvel.EntryIterator"));

    static handle cast(quorvel::python::EntryIterator entries, return_value_policy, handle) {
        return entries.iterator.release();
    }
};
