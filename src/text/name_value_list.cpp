#include "text/name_value_list.h"

#include "platform/rt.h"
#include "text/codepage.h"
#include "text/markers.h"

NameValueList::~NameValueList() = default;

NameValueList NameValueList::copy() const { return *this; }

void NameValueList::add(const Text& name, const Text& value, bool to_utf8) {
    pair_names.push_back(to_utf8 ? gbk_to_utf8(name) : name);
    pair_values.push_back(to_utf8 ? gbk_to_utf8(value) : value);
    first_pair.try_emplace(pair_names.back().str(), pair_names.size() - 1);
}

void NameValueList::add_query(const Text& query, bool to_utf8) {
    for (const Text& piece : rt_split(query, "&"))
        add(text_left_of(piece, "="), text_right_of(piece, "="), to_utf8);
}

std::ptrdiff_t NameValueList::index_of(const Text& name) const {
    const auto found = first_pair.find(name.str());
    return found == first_pair.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

void NameValueList::index_names() {
    first_pair.clear();
    for (std::size_t i = 0; i < pair_names.size(); ++i) first_pair.try_emplace(pair_names[i].str(), i);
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
    first_pair.clear();
}

void NameValueList::remove(const Text& name) {
    const std::ptrdiff_t i = index_of(name);
    if (i == -1) return;
    pair_names.erase(pair_names.begin() + i);
    pair_values.erase(pair_values.begin() + i);
    index_names();  // the later pairs moved up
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
