#include "engine/assets/JsonDocument.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/core/Error.h"

namespace vantor::engine {
namespace {

using Json = nlohmann::json;
constexpr const char* kLine = "\x01line";
constexpr const char* kKeys = "\x01keys";
// Per key whose value is an array, the line of each element ("\x01items": {key: [line, ...]}).
constexpr const char* kItems = "\x01items";
// Deeper documents are refused: the readers walk the tree recursively.
constexpr size_t kMaxDepth = 512;

// Counts the newlines the parser has consumed; the parser reads no further than a token's end for
// '{', '[', keys, strings and literals, so the count is the line of the token just read. A number
// ends only at the character after it: `newlineLast` says whether that one was a newline.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* p = nullptr;
    int* line = nullptr;
    bool* newlineLast = nullptr;
    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        *newlineLast = *p == '\n';
        if (*newlineLast) ++*line;
        ++p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator t = *this;
        ++*this;
        return t;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
    bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

class LineSax : public nlohmann::json_sax<Json> {
public:
    LineSax(const int& line, const bool& newlineLast) : line_(line), newlineLast_(newlineLast) {}
    Json root;
    std::string error;
    size_t errorPos = 0;

    bool null() override { return Put(nullptr); }
    bool boolean(bool v) override { return Put(v); }
    bool number_integer(number_integer_t v) override { return Put(v, NumberLine()); }
    bool number_unsigned(number_unsigned_t v) override { return Put(v, NumberLine()); }
    bool number_float(number_float_t v, const string_t&) override { return Put(v, NumberLine()); }
    bool string(string_t& v) override { return Put(std::move(v)); }
    bool binary(binary_t&) override { return Put(nullptr); }
    bool start_object(std::size_t) override {
        if (TooDeep()) return false;
        Json* j = Slot(Json::object(), line_);
        (*j)[kLine] = line_;
        stack_.push_back({j, nullptr});
        return true;
    }
    bool key(string_t& k) override {
        if (IsHiddenKey(k)) {
            error = "object keys may not start with a control character";
            return false;
        }
        Json* top = stack_.back().value;
        (*top)[kKeys][k] = line_;
        keyName_ = k;
        key_ = &(*top)[k];
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (TooDeep()) return false;
        // An array held by a key keeps the lines of its elements beside that key's line.
        Json* lines = nullptr;
        if (!stack_.empty() && stack_.back().value->is_object()) {
            lines = &(*stack_.back().value)[kItems][keyName_];
            *lines = Json::array();
        }
        stack_.push_back({Slot(Json::array(), line_), lines});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
        errorPos = pos;
        error = ex.what();
        return false;
    }

private:
    bool TooDeep() {
        if (stack_.size() < kMaxDepth) return false;
        error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        return true;
    }
    static bool IsHiddenKey(const std::string& k) { return JsonDocument::IsHidden(k); }
    int NumberLine() const { return line_ - (newlineLast_ ? 1 : 0); }
    template <class V>
    bool Put(V&& v, int line = -1) {
        Slot(Json(std::forward<V>(v)), line < 0 ? line_ : line);
        return true;
    }
    Json* Slot(Json v, int line) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        auto [top, lines] = stack_.back();
        if (top->is_array()) {
            if (lines) lines->push_back(line);
            top->push_back(std::move(v));
            return &top->back();
        }
        *key_ = std::move(v);
        return key_;
    }
    struct Open {
        Json* value;
        Json* lines;  // the element lines of an array held by a key, else null
    };
    const int& line_;
    const bool& newlineLast_;
    std::vector<Open> stack_;
    Json* key_ = nullptr;
    std::string keyName_;
};

int LineAt(std::string_view text, size_t pos) {
    int line = 1;
    for (size_t i = 0; i + 1 < pos && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

}  // namespace

void JsonDocument::Fail(const std::string& file, int line, const std::string& reason) {
    throw FormatError(file + ":" + std::to_string(line) + ": " + reason);
}

Json JsonDocument::Parse(std::string_view text, const std::string& fileName) {
    int line = 1;
    bool newlineLast = false;
    LineSax sax(line, newlineLast);
    CountingIterator first{text.data(), &line, &newlineLast}, last{text.data() + text.size(), &line, &newlineLast};
    bool ok = Json::sax_parse(first, last, &sax);
    if (!ok) {
        std::string reason = sax.error;
        // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..." -> the reason
        if (auto p = reason.find("syntax error"); p != std::string::npos) reason = reason.substr(p);
        else if (auto q = reason.find("] "); q != std::string::npos) reason = reason.substr(q + 2);
        Fail(fileName, sax.errorPos ? LineAt(text, sax.errorPos) : line, reason.empty() ? "malformed JSON" : reason);
    }
    return std::move(sax.root);
}

std::string JsonDocument::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FormatError(path + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw FormatError(path + ": cannot be read");
    return ss.str();
}

int JsonDocument::LineOf(const Json& object) {
    if (!object.is_object()) return 0;
    auto it = object.find(kLine);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

int JsonDocument::LineOfKey(const Json& object, std::string_view key) {
    if (!object.is_object()) return 0;
    auto keys = object.find(kKeys);
    if (keys != object.end()) {
        auto it = keys->find(key);
        if (it != keys->end()) return it->get<int>();
    }
    return LineOf(object);
}

int JsonDocument::LineOfItem(const Json& object, std::string_view key, size_t index) {
    if (object.is_object())
        if (auto items = object.find(kItems); items != object.end())
            if (auto it = items->find(key); it != items->end() && index < it->size()) return (*it)[index].get<int>();
    return LineOfKey(object, key);
}

}  // namespace vantor::engine
