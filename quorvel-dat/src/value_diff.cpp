// Field-level differences of structured values.
#include "quorvel/dat/value_diff.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace quorvel {

namespace {

// Floats by their bits, so that an unchanged NaN is no change.
bool same(const Value& a, const Value& b) {
    // Values of different alternatives are never the same, so an int64 1 and a uint64 1 differ;
    // the index check also guarantees that each std::get on b below finds the alternative it asks
    // for.
    if (a.data.index() != b.data.index()) return false;
    // Comparing bits also makes 0.0 and -0.0 differ, and NaNs with different payloads differ.
    if (const auto* x = std::get_if<float>(&a.data)) return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(std::get<float>(b.data));
    if (const auto* x = std::get_if<double>(&a.data)) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b.data));
    // Arrays recurse through same rather than ==, so floats nested at any depth also compare by
    // bits.
    if (const auto* x = std::get_if<ValueArray>(&a.data)) {
        const auto& y = std::get<ValueArray>(b.data);
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i])) return false;
        return true;
    }
    // Objects are the same only with equal names in the same order; a pair that fails here goes on
    // in compare to the member-by-name merge.
    if (const auto* x = std::get_if<ValueObject>(&a.data)) {
        const auto& y = std::get<ValueObject>(b.data);
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if ((*x)[i].first != y[i].first || !same((*x)[i].second, y[i].second)) return false;
        return true;
    }
    // Every other alternative falls back to Value equality.
    return a == b;
}

// The text that identifies a keyed item or an object member; items are matched by it.
std::optional<std::string> id_text(const Value& id) {
    // Signed and unsigned ids of equal value give equal text, so 7 as int64 and 7 as uint64 both
    // give "7" and match each other.
    if (const auto* n = std::get_if<std::int64_t>(&id.data)) return std::to_string(*n);
    if (const auto* n = std::get_if<std::uint64_t>(&id.data)) return std::to_string(*n);
    if (const auto* s = std::get_if<std::string>(&id.data)) return "\"" + *s;  // never equal to a number
    // Any other alternative has no id text, and keyed() then treats the whole array as unkeyed.
    return std::nullopt;
}

// Walks two values depth first, keeping path_ as the route from the root to the pair in hand and
// appending one FieldChange per leaf difference, added part or removed part.
class Differ {
public:
    // item_key_ is a view, so the key's storage must outlive the Differ; diff_values keeps it
    // within one call.
    explicit Differ(std::string_view item_key) : item_key_(item_key) {}

    void compare(const Value& a, const Value& b) {
        // Equal subtrees stop here, before any path step is pushed or any index is built.
        if (same(a, b)) return;
        const auto* oa = std::get_if<ValueObject>(&a.data);
        const auto* ob = std::get_if<ValueObject>(&b.data);
        if (oa && ob) return compare_objects(*oa, *ob);
        const auto* xa = std::get_if<ValueArray>(&a.data);
        const auto* xb = std::get_if<ValueArray>(&b.data);
        if (xa && xb) {
            // Arrays are matched by id only when every item on both sides carries a usable id
            // under item_key_; otherwise they are matched by position.
            if (keyed(*xa) && keyed(*xb)) return compare_items(*xa, *xb);
            return compare_elements(*xa, *xb);
        }
        // Any other pair, such as differing scalars or an object against an array, is one change
        // holding both values at the current path.
        changes.push_back({path_, a, b});
    }

    std::vector<FieldChange> changes;

private:
    // Walks `b` in order; each part of `a` that `b` lacks is reported just before the next matched
    // part that follows it in `a`, so that two sides in the same order give their merged order.
    template <class StepA, class StepB, class PartA, class PartB, class Find>
    void merge(std::size_t a_size, std::size_t b_size, StepA step_a, StepB step_b, PartA part_a, PartB part_b,
               Find find_in_a) {
        // Marks the parts of a already paired; a later part of b whose lookup lands on a marked
        // part is reported as added.
        std::vector<bool> matched(a_size, false);
        std::size_t next_a = 0;
        // next_a only moves forward, so each unmatched part of a is reported once. Example: a =
        // [x, y, z] and b = [x, z, w] report y removed just before z is compared, then w added.
        const auto removed_before = [&](std::size_t end) {
            for (; next_a < end; ++next_a)
                if (!matched[next_a]) one_side(step_a(next_a), &part_a(next_a), nullptr);
        };
        for (std::size_t j = 0; j < b_size; ++j) {
            const std::optional<std::size_t> i = find_in_a(j);
            if (!i || matched[*i]) {
                one_side(step_b(j), nullptr, &part_b(j));
                continue;
            }
            matched[*i] = true;
            removed_before(*i);
            // A matched pair's path takes b's step.
            path_.push_back(step_b(j));
            compare(part_a(*i), part_b(j));
            path_.pop_back();
        }
        // Unmatched parts of a after the last match are reported after every part of b.
        removed_before(a_size);
    }

    // Copies the present side's value into the change; the absent side is nullopt.
    void one_side(PathStep step, const Value* a, const Value* b) {
        path_.push_back(std::move(step));
        changes.push_back({path_, a ? std::optional<Value>(*a) : std::nullopt, b ? std::optional<Value>(*b) : std::nullopt});
        path_.pop_back();
    }

    void compare_objects(const ValueObject& a, const ValueObject& b) {
        // emplace keeps the first position of a repeated name in a, so a later duplicate is never
        // matched and comes out as removed. The views point into a, which outlives the merge.
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < a.size(); ++i) index.emplace(a[i].first, i);
        merge(
            a.size(), b.size(), [&](std::size_t i) -> PathStep { return a[i].first; },
            [&](std::size_t j) -> PathStep { return b[j].first; }, [&](std::size_t i) -> const Value& { return a[i].second; },
            [&](std::size_t j) -> const Value& { return b[j].second; },
            [&](std::size_t j) -> std::optional<std::size_t> {
                const auto found = index.find(b[j].first);
                return found == index.end() ? std::nullopt : std::optional(found->second);
            });
    }

    // An empty array is never keyed, so [] against [{id: 1}] goes to compare_elements and reports
    // index 0 added.
    bool keyed(const ValueArray& items) const {
        if (items.empty()) return false;
        for (const auto& item : items) {
            const Value* id = item.find(item_key_);
            if (id == nullptr || !id_text(*id)) return false;
        }
        return true;
    }

    void compare_items(const ValueArray& a, const ValueArray& b) {
        std::unordered_map<std::string, std::size_t> index;
        // keyed() has checked both arrays, so every find and id_text here yields a value;
        // duplicate ids keep their first position, as object names do.
        for (std::size_t i = 0; i < a.size(); ++i) index.emplace(*id_text(*a[i].find(item_key_)), i);
        // An item's path step is its id Value itself, not its id text.
        const auto id_of = [&](const ValueArray& items, std::size_t i) -> PathStep {
            return ItemId{*items[i].find(item_key_)};
        };
        merge(
            a.size(), b.size(), [&](std::size_t i) { return id_of(a, i); }, [&](std::size_t j) { return id_of(b, j); },
            [&](std::size_t i) -> const Value& { return a[i]; }, [&](std::size_t j) -> const Value& { return b[j]; },
            [&](std::size_t j) -> std::optional<std::size_t> {
                const auto found = index.find(*id_text(*b[j].find(item_key_)));
                return found == index.end() ? std::nullopt : std::optional(found->second);
            });
    }

    // Indices both sides have are compared, and the longer side's tail is reported one index at a
    // time; with sizes 3 and 5, indices 3 and 4 come out as added.
    void compare_elements(const ValueArray& a, const ValueArray& b) {
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (i >= a.size()) {
                one_side(i, nullptr, &b[i]);
            } else if (i >= b.size()) {
                one_side(i, &a[i], nullptr);
            } else {
                path_.emplace_back(std::in_place_type<std::size_t>, i);
                compare(a[i], b[i]);
                path_.pop_back();
            }
        }
    }

    std::string_view item_key_;
    // Each push in this class is followed by a pop, so the path is empty again when compare
    // returns to diff_values.
    ValuePath path_;
};

}  // namespace

// An empty result means the two roots were the same; otherwise the changes come in walk order.
std::vector<FieldChange> diff_values(const Value& old_value, const Value& new_value, std::string_view item_key) {
    Differ differ(item_key);
    differ.compare(old_value, new_value);
    return std::move(differ.changes);
}

}  // namespace quorvel
