/*
 * Guards, reshapes and serializes JSON values for the tree. parseJsonBody first scans the raw text
 * for nesting depth and, for large bodies, counts values in a SAX pass, all before building
 * anything. normalizeValue then recursively turns arrays into objects, drops nulls and empties,
 * and enforces the key and path limits. subValue and setValueAt read and write below a relative
 * path, and eventChunk wraps already-dumped data in an SSE frame.
 */
#include "tree/JsonValue.h"

#include "tree/TreeErrors.h"

namespace kestrova::server {

namespace {

// Path limits allow 32 segments; one more level covers a scalar's container at the root.
constexpr int maxBodyNesting = static_cast<int>(maxPathSegments) + 1;

// Counts brackets outside strings only. Inside a string a backslash skips the next character, so
// an escaped quote does not end the string.
void checkNesting(std::string_view body) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxBodyNesting) {
                throw InvalidData("Value is nested too deeply");
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
}

// Counts the values of a body without building it; stops past the limit.
class ValueCounter : public nlohmann::json_sax<Json> {
public:
    std::size_t count = 0;
    bool tooMany() const { return count > maxValueNodes; }

    bool null() override { return add(); }
    bool boolean(bool) override { return add(); }
    bool number_integer(number_integer_t) override { return add(); }
    bool number_unsigned(number_unsigned_t) override { return add(); }
    bool number_float(number_float_t, const string_t&) override { return add(); }
    bool string(string_t&) override { return add(); }
    bool binary(binary_t&) override { return add(); }
    bool start_object(std::size_t) override { return add(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return add(); }
    bool end_array() override { return true; }
    // A malformed body stops the count early; the error itself is reported later by Json::parse.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Returning false once count passes the limit stops the SAX parser, so at most one value past
    // the limit is counted.
    bool add() { return ++count <= maxValueNodes; }
};

// Every value takes at least two bytes ("1,"), so only longer bodies can hold too many.
void checkValueCount(std::string_view body) {
    // With maxValueNodes at 100000, any body under 200000 bytes skips the SAX pass.
    if (body.size() < 2 * maxValueNodes) {
        return;
    }
    ValueCounter counter;
    // The non-strict flag leaves input after the first value unchecked here.
    Json::sax_parse(body.begin(), body.end(), &counter, nlohmann::detail::input_format_t::json,
                    false);
    if (counter.tooMany()) {
        throw InvalidData("Value has more than 100000 nodes");
    }
}

Json normalizeAt(Json& value, Path& at) {
    if (value.is_array()) {
        Json object = Json::object();
        for (std::size_t i = 0; i < value.size(); ++i) {
            object[std::to_string(i)] = std::move(value[i]);
        }
        value = std::move(object);
    }
    if (value.is_object()) {
        // An object at 32 segments would put its children at 33, so it is refused before any child
        // is visited.
        if (at.size() >= maxPathSegments) {
            throw InvalidData("Value is nested too deeply");
        }
        Json out = Json::object();
        for (auto& [key, child] : value.items()) {
            if (!isValidKey(key)) {
                throw InvalidData("Invalid key in value");
            }
            at.push_back(key);
            if (pathBytes(at) > maxPathBytes) {
                throw InvalidData("Path is longer than 768 bytes");
            }
            Json normalized = normalizeAt(child, at);
            at.pop_back();
            // A child that normalized to null, such as an empty object or an array of nulls, is
            // dropped. An object left with no children becomes null itself.
            if (!normalized.is_null()) {
                out[key] = std::move(normalized);
            }
        }
        return out.empty() ? Json() : out;
    }
    if (value.is_string() && value.get_ref<const std::string&>().size() > maxStringBytes) {
        throw DataTooLarge("String value is larger than 10 MB");
    }
    if (value.is_binary() || value.is_discarded()) {
        throw InvalidData("Unsupported value");
    }
    return std::move(value);
}

} // namespace

Json parseJsonBody(std::string_view body) {
    checkNesting(body);
    checkValueCount(body);
    try {
        return Json::parse(body.begin(), body.end());
    } catch (const Json::exception&) {
        throw InvalidData("Invalid JSON");
    }
}

Json normalizeValue(Json value, const Path& at) {
    Path cursor = at;
    return normalizeAt(value, cursor);
}

Json subValue(const Json& value, const Path& rel, std::size_t from) {
    const Json* node = &value;
    for (std::size_t i = from; i < rel.size(); ++i) {
        if (!node->is_object()) {
            return Json();
        }
        const auto it = node->find(rel[i]);
        if (it == node->end()) {
            return Json();
        }
        node = &*it;
    }
    return *node;
}

void setValueAt(Json& root, const Path& rel, std::size_t from, const Json& newValue) {
    if (from >= rel.size()) {
        root = newValue;
        return;
    }
    if (newValue.is_null()) {
        // Walk down without creating anything; remember the chain to prune empties.
        std::vector<Json*> chain{&root};
        // The loop stops one short of the last key and collects every object from the root down to
        // the parent. A missing or non-object step means nothing is stored there, so nothing
        // changes.
        for (std::size_t i = from; i + 1 < rel.size(); ++i) {
            Json* node = chain.back();
            if (!node->is_object()) {
                return;
            }
            const auto it = node->find(rel[i]);
            if (it == node->end()) {
                return;
            }
            chain.push_back(&*it);
        }
        Json* parent = chain.back();
        if (!parent->is_object()) {
            return;
        }
        parent->erase(rel.back());
        // Prunes from the bottom up. For rel a/b/c from 0, chain is root, a, a/b: after c is
        // erased, an empty a/b is erased from a, then an empty a is erased from root, stopping at
        // the first level that still has keys.
        for (std::size_t level = chain.size(); level-- > 1;) {
            if (!chain[level]->empty()) {
                return;
            }
            chain[level - 1]->erase(rel[from + level - 1]);
        }
        if (root.is_object() && root.empty()) {
            root = Json();
        }
        return;
    }
    Json* node = &root;
    for (std::size_t i = from; i < rel.size(); ++i) {
        // A scalar in the way is replaced by an object, and operator[] creates missing keys.
        if (!node->is_object()) {
            *node = Json::object();
        }
        node = &(*node)[rel[i]];
    }
    *node = newValue;
}

std::size_t jsonTextSize(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        std::size_t size = 2;
        for (const auto& [key, child] : value.items()) {
            // The object counts two braces, then each entry counts its key plus two quotes, a
            // colon and a comma. Null and booleans count as 5, the length of false.
            size += key.size() + 4 + jsonTextSize(child); // "key":value,
        }
        return size;
    }
    case Json::value_t::string:
        return value.get_ref<const std::string&>().size() + 2;
    case Json::value_t::null:
    case Json::value_t::boolean:
        return 5;
    default:
        return 20; // a number
    }
}

std::string eventChunk(std::string_view event, std::string_view relPath,
                       std::string_view dumpedData) {
    std::string chunk;
    chunk.reserve(event.size() + relPath.size() + dumpedData.size() + 48);
    chunk += "event: ";
    chunk += event;
    chunk += "\ndata: {\"path\":";
    // Dumping relPath as a Json string quotes and escapes it.
    chunk += Json(std::string(relPath)).dump();
    chunk += ",\"data\":";
    chunk += dumpedData;
    chunk += "}\n\n";
    return chunk;
}

} // namespace kestrova::server
