/*
 * Compiles a filter expression typed against a table into the byte block the engine cursor
 * accepts, and installs it or a record callback as the cursor's filter. TFilterParser descends by
 * precedence (AND/OR, then one comparison, then + and -, then * and /, then a parenthesis or a
 * single token), building a TNode tree in which each left-hand field gives its type to the
 * constant on its right. TFilterEmitter writes that tree post-order into fixed 14-byte node slots
 * plus a literal pool, and Finish prefixes a 10-byte header. CompileFilter builds the block before
 * touching the cursor and swaps filters so that a failure restores the previous one.
 */
#include "controls/base/Qxfilter.h"

#include "platform/db/dbtables.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/services.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Operators become nkComparison, nkLogical or nkArithmetic nodes with two children; every leaf is
// an nkOperand.
enum TNodeKind : uint8_t { nkComparison, nkLogical, nkArithmetic, nkOperand };

// Operand types, given to a right-hand operand by the field on the left.
enum TOperandType : uint8_t {
    otFieldRef, otString, otFloat, otTimeStamp, otDate, otTime, otBoolean, otInt32, otBCD, otInt16,
};

// Text holds the operator in upper case or the operand token as typed. Offset is filled in only by
// the emitter, and Decimals is used only for BCD constants.
struct TNode {
    TNodeKind Kind = nkOperand;
    TOperandType Type = otFieldRef;
    int Decimals = 0;
    std::string Text;
    int Offset = 0;
    std::unique_ptr<TNode> Left, Right;
};

// Unlisted field types map to otFieldRef, so a right operand compared with such a field is emitted
// as a field name rather than a constant.
TOperandType OperandTypeOf(TFieldType type)
{
    switch (type) {
    case ftString: return otString;
    case ftFloat:
    case ftCurrency: return otFloat;
    case ftDateTime: return otTimeStamp;
    case ftDate: return otDate;
    case ftTime: return otTime;
    case ftBoolean: return otBoolean;
    case ftInteger:
    case ftAutoInc: return otInt32;
    case ftBCD: return otBCD;
    case ftSmallint:
    case ftWord: return otInt16;
    default: return otFieldRef;
    }
}

// The name rule is one of characters, not of bytes: a letter such as "Á"
// takes two bytes of UTF-8, and the second is no letter on its own.
bool IsNameStart(char32_t c)
{
    return c == '!' || c == '#' || c == '$' || c == '*' || c == '+' || c == '-' || c == '/' || c == '@'
        || (c >= 'A' && c <= 'Z') || c == '_' || c == '`' || (c >= 'a' && c <= 'z') || c >= 0x92;
}

// A space may continue a name, so "Last Name" scans as one token; Peek trims trailing spaces that
// the scan also takes in.
bool IsNamePart(char32_t c) { return IsNameStart(c) || c == ' ' || (c >= '0' && c <= '9'); }
bool IsRelChar(char c) { return c == '<' || c == '=' || c == '>'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The most nodes the header's 16-bit sizes allow.
constexpr int kMaxBlockNodes = (0xFFFF - 10) / 14;

// One compile: the remaining input and the table; nothing outlives it.
class TFilterParser
{
public:
    // The input is a private copy that Peek and Consume shorten from the front as tokens are read.
    TFilterParser(const std::string &text, TDataSet *table) : input_(text), table_(table) {}

    std::unique_ptr<TNode> Parse() { return ParseL(); }

private:
    std::string input_;
    TDataSet *table_;
    bool afterOperand_ = false;
    bool failed_ = false;
    int nesting_ = 0; // open parentheses and right-grouped products
    int nodes_ = 0;

    // A tree larger than a block can hold is refused as it grows, so a long
    // flat chain never makes a tree too deep to walk.
    bool Count()
    {
        ++nodes_;
        if (nodes_ > kMaxBlockNodes)
            failed_ = true;
        return !failed_;
    }

    // Opens one more level; false, and the parse fails, past the bound.
    bool Nest()
    {
        if (++nesting_ > kFilterMaxNesting)
            failed_ = true;
        return !failed_;
    }

    // Leading blanks and tabs are erased for good. The afterOperand_ flag is read once and
    // cleared, so AND and OR are recognised as keywords only on the Peek that directly follows an
    // operand in ParseL.
    std::string Peek()
    {
        size_t start = input_.find_first_not_of(" \t");
        input_.erase(0, start == std::string::npos ? input_.size() : start);
        bool keywords = afterOperand_;
        afterOperand_ = false;
        std::string token = Scan(keywords);
        while (!token.empty() && token.back() == ' ')
            token.pop_back();
        return token;
    }

    // Returns the next token without consuming it. Order matters: parentheses, then one or two
    // relation characters ("<>", ">="), then keywords, then names, numbers and quoted text. An
    // empty token means nothing could be read.
    std::string Scan(bool keywords) const
    {
        const std::string &s = input_;
        if (s.empty())
            return {};
        if (s[0] == '(' || s[0] == ')')
            return s.substr(0, 1);
        if (IsRelChar(s[0]))
            return s.substr(0, s.size() > 1 && IsRelChar(s[1]) ? 2 : 1);
        if (keywords) {
            std::string head = UpperCase(s.substr(0, 3));
            // Keywords are prefixes matched without regard to case, and the input's own spelling
            // is returned so that Consume finds it: "or x" yields "or".
            if (head.rfind("AND", 0) == 0)
                return s.substr(0, 3);
            if (head.rfind("OR", 0) == 0)
                return s.substr(0, 2);
        }
        size_t n = 0;
        if (IsNameStart(Utf8Next(s, n))) {
            for (size_t next = n; next < s.size() && IsNamePart(Utf8Next(s, next)); n = next)
                ;
            return s.substr(0, n);
        }
        n = 0;
        n = s[0] == '-' ? 1 : 0;
        if (n < s.size() && IsDigit(s[n])) {
            while (n < s.size() && IsDigit(s[n]))
                ++n;
            // Only the current decimal separator joins a fraction, so with '.' the input "12.5"
            // scans as one token.
            std::string separator = CodePointToUtf8(FormatSettings.DecimalSeparator);
            if (s.compare(n, separator.size(), separator) == 0) {
                n += separator.size();
                while (n < s.size() && IsDigit(s[n]))
                    ++n;
            }
            return s.substr(0, n);
        }
        if (s[0] == '"') {
            size_t close = s.find('"', 1);
            // The token keeps both quotes; an unclosed quote yields an empty token, which ParseP
            // cannot consume.
            return close == std::string::npos ? std::string() : s.substr(0, close + 1);
        }
        return {};
    }

    // Fails on an empty token or when the input does not start with it, and this is how a caller
    // detects an unreadable operand.
    bool Consume(const std::string &token)
    {
        if (token.empty() || input_.compare(0, token.size(), token) != 0)
            return false;
        input_.erase(0, token.size());
        return true;
    }

    // Joins two children under an operator; the left operand names a field
    // and gives its type to the right one.
    std::unique_ptr<TNode> Reduce(TNodeKind kind, const std::string &op, std::unique_ptr<TNode> left,
        std::unique_ptr<TNode> right)
    {
        // Only a leaf on the left is looked up; an unknown field shows a warning and fails the
        // whole parse. A BCD field also passes its size as the constant's decimals.
        if (left->Kind == nkOperand) {
            TField *field = table_->FindField(left->Text);
            if (!field) {
                MessageBox(nullptr, left->Text + "\rField not found in Table. ", "Warning", MB_OK | MB_ICONWARNING);
                failed_ = true;
                return nullptr;
            }
            if (right->Kind == nkOperand) {
                right->Type = OperandTypeOf(field->DataType());
                if (field->DataType() == ftBCD)
                    right->Decimals = field->Size();
            }
        }
        if (!Count())
            return nullptr;
        auto node = std::make_unique<TNode>();
        node->Kind = kind;
        node->Text = op;
        node->Left = std::move(left);
        node->Right = std::move(right);
        return node;
    }

    // AND and OR share one level and group left to right, so "a=1 OR b=2 AND c=3" builds ((a=1 OR
    // b=2) AND c=3). The operator is stored upper-cased so OperatorCode finds it.
    std::unique_ptr<TNode> ParseL()
    {
        std::unique_ptr<TNode> left = ParseR();
        while (left) {
            afterOperand_ = true;
            std::string token = Peek();
            std::string op = UpperCase(token);
            if (op != "AND" && op != "OR")
                break;
            Consume(token);
            std::unique_ptr<TNode> right = ParseR();
            if (!right)
                return nullptr;
            left = Reduce(nkLogical, op, std::move(left), std::move(right));
        }
        return left;
    }

    // At most one comparison per term; "a < b < c" does not chain, and the second "<" is left to
    // the caller.
    std::unique_ptr<TNode> ParseR()
    {
        std::unique_ptr<TNode> left = ParseE();
        if (!left)
            return nullptr;
        std::string op = Peek();
        if (op != "<" && op != "<>" && op != "<=" && op != ">=" && op != "=" && op != ">")
            return left;
        Consume(op);
        std::unique_ptr<TNode> right = ParseE();
        if (!right)
            return nullptr;
        return Reduce(nkComparison, op, std::move(left), std::move(right));
    }

    std::unique_ptr<TNode> ParseE()
    {
        std::unique_ptr<TNode> left = ParseT();
        while (left) {
            std::string op = Peek();
            if (op != "+" && op != "-")
                break;
            Consume(op);
            std::unique_ptr<TNode> right = ParseT();
            if (!right)
                return nullptr;
            left = Reduce(nkArithmetic, op, std::move(left), std::move(right));
        }
        return left;
    }

    // Products group to the right: "a*b/c" builds a*(b/c). Each step recurses, so Nest bounds the
    // depth and the count is released on return.
    std::unique_ptr<TNode> ParseT()
    {
        std::unique_ptr<TNode> left = ParseP();
        if (!left)
            return nullptr;
        std::string op = Peek();
        if (op != "*" && op != "/")
            return left;
        Consume(op);
        if (!Nest())
            return nullptr;
        std::unique_ptr<TNode> right = ParseT();
        --nesting_;
        if (!right)
            return nullptr;
        return Reduce(nkArithmetic, op, std::move(left), std::move(right));
    }

    // A parenthesis reopens the lowest level and must be closed by ")". Any other readable token
    // becomes a leaf, and each leaf counts toward the node limit.
    std::unique_ptr<TNode> ParseP()
    {
        if (failed_)
            return nullptr;
        std::string token = Peek();
        if (token == "(") {
            Consume(token);
            if (!Nest())
                return nullptr;
            std::unique_ptr<TNode> inner = ParseL();
            --nesting_;
            if (!inner || Peek() != ")" || !Consume(")"))
                return nullptr;
            return inner;
        }
        if (!Consume(token) || !Count())
            return nullptr;
        auto node = std::make_unique<TNode>();
        node->Text = token;
        return node;
    }
};

// Unlisted operator texts give 0.
uint32_t OperatorCode(const std::string &op)
{
    static const std::pair<const char *, uint32_t> codes[] = {
        { "=", 3 }, { "<>", 4 }, { ">", 5 }, { "<", 6 }, { ">=", 7 }, { "<=", 8 }, { "AND", 10 }, { "OR", 11 },
        { "+", 16 }, { "-", 17 }, { "*", 18 }, { "/", 19 },
    };
    for (const auto &[text, code] : codes)
        if (op == text)
            return code;
    return 0;
}

int CountNodes(const TNode *node) { return node ? 1 + CountNodes(node->Left.get()) + CountNodes(node->Right.get()) : 0; }

// Writes nodes and literals into separate buffers; the pool grows with what
// the expression needs.
class TFilterEmitter
{
public:
    // One 14-byte slot per node; slots are handed out from the last one down.
    explicit TFilterEmitter(int nodeCount) : nodes_(static_cast<size_t>(nodeCount) * 14), nextSlot_(nodeCount - 1) {}

    // Children are written before their parent, so each parent knows its children's offsets and
    // the root, written last, lands in slot 0. For "a = 1" the field takes offset 28, the constant
    // 14, and "=" offset 0, pointing at 28 and 14.
    void Emit(TNode *node)
    {
        if (node->Left)
            Emit(node->Left.get());
        if (node->Right)
            Emit(node->Right.get());
        node->Offset = nextSlot_-- * 14;
        uint8_t *slot = nodes_.data() + node->Offset;
        if (node->Kind != nkOperand) {
            Put32(slot, 2);
            Put32(slot + 4, OperatorCode(node->Text));
            Put16(slot + 8, node->Left->Offset);
            Put16(slot + 10, node->Right->Offset);
        } else if (node->Type == otFieldRef) {
            Put32(slot, 4);
            Put32(slot + 4, 13);
            // Field references are numbered from 1 in emission order, and bytes 10–11 point at the
            // name's place in the literal pool.
            Put16(slot + 8, ++fieldCount_);
            Put16(slot + 10, literals_.size());
            AddText(node->Text);
        } else {
            Put32(slot, 5);
            Put32(slot + 4, 14);
            EmitConstant(slot, *node);
        }
    }

    // False when the block does not fit the header's 16-bit sizes.
    bool Finish(std::vector<uint8_t> &block) const
    {
        size_t total = 10 + nodes_.size() + literals_.size();
        if (total > 0xFFFF)
            return false;
        block.assign(10, 0);
        Put16(&block[0], 1);
        Put16(&block[2], total);
        Put16(&block[4], nodes_.size() / 14);
        Put16(&block[6], 10);
        Put16(&block[8], 10 + nodes_.size());
        block.insert(block.end(), nodes_.begin(), nodes_.end());
        block.insert(block.end(), literals_.begin(), literals_.end());
        return true;
    }

private:
    std::vector<uint8_t> nodes_;
    std::vector<uint8_t> literals_;
    int nextSlot_;
    int fieldCount_ = 0;

    // Keeps only the low 16 bits, written low byte first; Finish refuses any block whose total
    // would not fit.
    static void Put16(uint8_t *p, size_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    static void Put32(uint8_t *p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // Names and string constants are stored nul-terminated, so "abc" takes 4 bytes.
    void AddText(const std::string &text)
    {
        literals_.insert(literals_.end(), text.begin(), text.end());
        literals_.push_back(0);
    }
    template <typename T> void AddValue(const T &value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T)); // little-endian host
        literals_.insert(literals_.end(), bytes, bytes + sizeof(T));
    }

    // Textual constants lose their surrounding quotes ("\"abc\"" gives abc, and a lone quote gives
    // an empty text) or, when unquoted, their trailing blanks. Numeric text is converted as typed.
    void EmitConstant(uint8_t *slot, const TNode &node)
    {
        std::string text = node.Text;
        bool textual = node.Type == otString || node.Type == otTimeStamp || node.Type == otDate
            || node.Type == otTime || node.Type == otBoolean;
        if (textual && !text.empty() && text[0] == '"')
            text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        else if (textual)
            text = TrimRight(text);
        uint16_t engineType = 0;
        size_t before = literals_.size();
        // The constant's pool offset is taken before its bytes are added; bytes 8–11 then get its
        // engine type and byte length, which is 0 for otFieldRef.
        Put16(slot + 12, before);
        switch (node.Type) {
        case otString: engineType = 1; AddText(text); break;
        case otFloat: engineType = 7; AddValue(StrToFloat(text)); break;
        case otTimeStamp: {
            engineType = 11;
            // Text containing a space is read as date and time; text without one is read as a date
            // alone.
            TDateTime moment = text.find(' ') != std::string::npos ? StrToDateTime(text) : StrToDate(text);
            AddValue(TimeStampToMSecs(DateTimeToTimeStamp(moment)));
            break;
        }
        case otDate:
            engineType = 2;
            AddValue(static_cast<int32_t>(DateTimeToTimeStamp(std::floor(StrToDate(text))).Date));
            break;
        case otTime: engineType = 10; AddValue(static_cast<int32_t>(DateTimeToTimeStamp(StrToTime(text)).Time)); break;
        case otBoolean:
            engineType = 4;
            // Only a first letter T or t is true, stored as -1; any other text is false, stored as
            // 0.
            AddValue(static_cast<int16_t>(!text.empty() && (text[0] == 'T' || text[0] == 't') ? -1 : 0));
            break;
        case otInt32: engineType = 6; AddValue(static_cast<int32_t>(StrToInt(text))); break;
        case otBCD: engineType = 8; AddValue(FloatToBCD(StrToFloat(text), 32, node.Decimals)); break;
        case otInt16: engineType = 5; AddValue(static_cast<int16_t>(StrToInt(text))); break;
        case otFieldRef: break;
        }
        Put16(slot + 8, engineType);
        Put16(slot + 10, literals_.size() - before);
    }
};

} // namespace

// False when the expression does not parse or the finished block exceeds the 16-bit size; the
// block is filled only on success.
bool qxBuildFilterBlock(const std::string &expression, TDataSet *table, std::vector<uint8_t> &block)
{
    std::unique_ptr<TNode> root = TFilterParser(expression, table).Parse();
    if (!root)
        return false;
    TFilterEmitter emitter(CountNodes(root.get()));
    emitter.Emit(root.get());
    return emitter.Finish(block);
}

// The handle is reset to 0 even when the dataset has no cursor to deactivate and drop it from.
void qxDropFilter(TBDEDataSet *dataset, hDBIFilter &handle)
{
    if (handle == 0)
        return;
    if (TEngineCursor *cursor = dataset->Handle()) {
        cursor->DeactivateFilter(handle);
        cursor->DropFilter(handle);
    }
    handle = 0;
}

// An inactive table is only marked unfiltered unless force is set; an empty expression removes the
// current filter and refreshes an active table.
bool CompileFilter(const std::string &expression, TTable *table, hDBIFilter &handle, bool force)
{
    if (!table->Active() && !force) {
        handle = 0;
        return true;
    }
    if (expression.empty()) {
        qxDropFilter(table, handle);
        if (table->Active())
            table->Refresh();
        return true;
    }
    // Parse and convert first: a faulty expression leaves the old filter in place.
    std::vector<uint8_t> block;
    // A table without a cursor fails here, before anything is added.
    if (!qxBuildFilterBlock(expression, table, block) || !table->Handle())
        return false;
    hDBIFilter added = 0;
    try {
        added = table->Handle()->AddFilter(nullptr, 1, false, block.data(), block.size(), nullptr);
    } catch (const EDBEngineError &) {
        return false;
    }
    // A zero handle means the engine did not accept the block; the old filter stays active.
    if (added == 0)
        return false;
    // The new filter is tried with the old one put aside: when reading
    // through it fails, the old one comes back and the table walks as before.
    TEngineCursor *cursor = table->Handle();
    if (handle != 0)
        cursor->DeactivateFilter(handle);
    try {
        cursor->ActivateFilter(added);
        if (table->Active())
            table->Refresh();
    } catch (const EDBEngineError &) {
        cursor->DeactivateFilter(added);
        cursor->DropFilter(added);
        if (handle != 0)
            cursor->ActivateFilter(handle);
        if (table->Active())
            table->Refresh();
        return false;
    }
    // Only after the new filter reads successfully is the old one dropped and the caller's handle
    // replaced.
    qxDropFilter(table, handle);
    handle = added;
    return true;
}

// Any current filter is dropped first, so a null callback simply clears filtering, and a failure
// leaves the dataset unfiltered with a zero handle.
bool qxSetRecordFilter(TRecordFilterCallback callback, TBDEDataSet *dataset, hDBIFilter &handle)
{
    qxDropFilter(dataset, handle);
    if (callback) {
        TEngineCursor *cursor = dataset->Handle();
        if (!cursor)
            return false;
        try {
            handle = cursor->AddFilter(dataset, 1, false, nullptr, 0, callback);
        } catch (const EDBEngineError &) {
            handle = 0;
        }
        if (handle == 0)
            return false;
        cursor->ActivateFilter(handle);
    }
    if (dataset->Active()) {
        auto *table = dynamic_cast<TTable *>(dataset);
        // An active table with an index name or index field names is refreshed; any other active
        // dataset is resynchronised from its current cursor position.
        if (table && (!table->IndexName().empty() || !table->IndexFieldNames().empty())) {
            table->Refresh();
        } else {
            dataset->UpdateCursorPos();
            dataset->Resync(TResyncMode());
        }
    }
    return true;
}
