#include "text/name_value_list.h"

#include "platform/rt.h"
#include "text/codepage.h"
#include "text/markers.h"

#include <algorithm>

NameValueList::~NameValueList() = default;

NameValueList NameValueList::copy() const { return *this; }

void NameValueList::add(const Text& name, const Text& value, bool to_utf8) {
    pair_names.push_back(to_utf8 ? gbk_to_utf8(name) : name);
    pair_values.push_back(to_utf8 ? gbk_to_utf8(value) : value);
    const std::uint64_t id = ++last_id;
    pair_ids.push_back(id);
    next_same_name.push_back(0);
    const auto [named, first] = pairs_named.try_emplace(pair_names.back().str(), NamedPairs{id, id});
    if (!first) {
        next_same_name[position_of(named->second.last)] = id;
        named->second.last = id;
    }
}

void NameValueList::add_query(const Text& query, bool to_utf8) {
    for (const Text& piece : rt_split(query, "&"))
        add(text_left_of(piece, "="), text_right_of(piece, "="), to_utf8);
}

std::ptrdiff_t NameValueList::index_of(const Text& name) const {
    const auto found = pairs_named.find(name.str());
    return found == pairs_named.end() ? -1 : static_cast<std::ptrdiff_t>(position_of(found->second.first));
}

std::size_t NameValueList::position_of(std::uint64_t id) const {
    return static_cast<std::size_t>(std::lower_bound(pair_ids.begin(), pair_ids.end(), id) - pair_ids.begin());
}

Text NameValueList::get(const Text& name) const {
    const std::ptrdiff_t i = index_of(name);
    return i == -1 ? Text{} : pair_values[i];
}

void NameValueList::set(const Text& name, const Text& value) {
    const std::ptrdiff_t i = index_of(name);
    if (i == -1)
        add(name, value);
    else
        pair_values[i] = value;
}

Text NameValueList::to_form_text(bool encode) const {
    Text form;
    for (std::size_t i = 0; i < pair_names.size(); ++i) {
        form += encode ? url_encode(pair_names[i], true) : pair_names[i];
        form += "=";
        form += encode ? url_encode(pair_values[i], true) : pair_values[i];
        form += "&";
    }
    return rt_left(form, form.length() - 1);
}

Text NameValueList::to_header_text(bool encode) const {
    Text header;
    for (std::size_t i = 0; i < pair_names.size(); ++i) {
        header += pair_names[i];
        header += ": ";
        header += encode ? url_encode(pair_values[i], true) : pair_values[i];
        header += "\r\n";
    }
    return rt_left(header, header.length() - 2);
}

void NameValueList::names(TextArray& out) const { out = pair_names; }

void NameValueList::values(TextArray& out) const { out = pair_values; }

void NameValueList::clear() {
    pair_names.clear();
    pair_values.clear();
    pair_ids.clear();
    next_same_name.clear();
    pairs_named.clear();
}

void NameValueList::remove(const Text& name) {
    const auto named = pairs_named.find(name.str());
    if (named == pairs_named.end()) return;
    const std::size_t i = position_of(named->second.first);
    if (next_same_name[i] == 0) pairs_named.erase(named);
    else named->second.first = next_same_name[i];
    pair_names.erase(pair_names.begin() + i);
    pair_values.erase(pair_values.begin() + i);
    pair_ids.erase(pair_ids.begin() + i);
    next_same_name.erase(next_same_name.begin() + i);
}

Text NameValueList::to_json() const {
    Text json = "{";
    for (std::size_t i = 0; i < pair_names.size(); ++i)
        json += "\"" + pair_names[i] + "\":\"" + escape_quotes(pair_values[i]) + "\",";
    strip_affix(json, ",");
    return json + "}";
}

Text NameValueList::escape_quotes(const Text& text) const {
    return replace_pairs(text, std::nullopt, 0, false, "\"", "\\\"");
}

Text NameValueList::strip_affix(Text& text, const Text& affix) const {
    std::string_view rest = text.view();
    if (rest.ends_with(affix.view())) rest.remove_suffix(affix.view().size());
    if (rest.starts_with(affix.view())) rest.remove_prefix(affix.view().size());
    text = Text(rest);
    return text;
}
