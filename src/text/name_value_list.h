// An ordered list of name/value pairs of texts, rendered as a form body, a request header
// text or a flat JSON object. Names are matched byte for byte, first pair first; duplicate
// names are allowed and pairs stay in insertion order.
#pragma once

#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class NameValueList {
public:
    NameValueList() = default;
    NameValueList(const NameValueList&) = default;
    NameValueList(NameValueList&&) = default;
    NameValueList& operator=(const NameValueList&) = default;
    NameValueList& operator=(NameValueList&&) = default;
    virtual ~NameValueList();

    // A new list with the same pairs, independent of this one.
    virtual NameValueList copy() const;
    // Appends a pair; with to_utf8 the UTF-8 forms of the GBK name and value are stored.
    virtual void add(const Text& name, const Text& value, bool to_utf8 = false);
    // Appends a pair for every "&"-separated piece of query: the name is the text before the
    // piece's first "=", the value the text after its last "=" that is not its final byte.
    virtual void add_query(const Text& query, bool to_utf8 = false);
    // The value of the first pair with this name; the empty text when there is none.
    virtual Text get(const Text& name) const;
    // Gives the first pair with this name the value, or appends the pair when there is none.
    virtual void set(const Text& name, const Text& value);
    // name=value pieces joined by "&"; with encode, names and values are URL-encoded.
    virtual Text to_form_text(bool encode = false) const;
    // "name: value" lines joined by CR LF; with encode, values are URL-encoded.
    virtual Text to_header_text(bool encode = false) const;
    // Replace the caller's array with a copy of the names, or of the values.
    virtual void names(TextArray& out) const;
    virtual void values(TextArray& out) const;
    virtual void clear();
    // Removes the first pair with this name, if any.
    virtual void remove(const Text& name);
    // {"name":"value",...} with the double quotes in values escaped; no spaces or breaks.
    virtual Text to_json() const;
    // text with every double quote preceded by a backslash.
    virtual Text escape_quotes(const Text& text) const;
    // Removes one affix from the end of text, then one from its start; text keeps the result,
    // and a copy of it is returned.
    virtual Text strip_affix(Text& text, const Text& affix) const;

private:
    // The index of the first pair with this name, or -1.
    std::ptrdiff_t index_of(const Text& name) const;
    // Where the pair with this id stands (ids rise along the list).
    std::size_t position_of(std::uint64_t id) const;

    TextArray pair_names;
    TextArray pair_values;
    // Every pair's id, given in order of adding and never reused, so the ids stay valid when
    // earlier pairs go; and the id of the next pair with the same name (0: none).
    std::vector<std::uint64_t> pair_ids;
    std::vector<std::uint64_t> next_same_name;
    std::uint64_t last_id = 0;
    // Each name in the list, with the ids of its first and its last pair.
    struct NamedPairs {
        std::uint64_t first;
        std::uint64_t last;
    };
    std::unordered_map<std::string, NamedPairs> pairs_named;
};
