// The engine over SQLite. No function of ours is ever registered with SQLite
// (no collation, no user function, no hook), so no exception can unwind
// through its C frames: every row is stepped out of SQLite, the statement is
// reset, and only then do filters and callbacks see it.
#include "platform/db/dbengine.h"
#include "platform/db/dbengine_p.h"

#include "platform/rtl/pathmap.h"
#include "platform/rtl/sysutils.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>
#include <map>

namespace {

std::string Quote(const std::string &ident)
{
    std::string q = "\"";
    for (char c : ident)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

[[noreturn]] void Fail(sqlite3 *db, int rc, const std::string &detail)
{
    DBIResult code = DBIERR_SQLERROR;
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = DBIERR_LOCKED; break;
    case SQLITE_READONLY: code = DBIERR_TABLEREADONLY; break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: code = DBIERR_HEADERCORRUPT; break;
    case SQLITE_CANTOPEN: code = DBIERR_OPENFAILED; break;
    case SQLITE_CONSTRAINT:
        code = rc == SQLITE_CONSTRAINT_NOTNULL ? DBIERR_REQDERR : DBIERR_KEYVIOL;
        break;
    default: break;
    }
    std::string text = detail;
    if (code == DBIERR_SQLERROR || code == DBIERR_KEYVIOL || code == DBIERR_REQDERR)
        text = (db ? std::string(sqlite3_errmsg(db)) : std::string(sqlite3_errstr(rc)))
            + (detail.empty() ? "" : "\n" + detail);
    throw EDBEngineError(code, text);
}

// Field types by declared column type, and back.
TEngineFieldDesc DescFromDecl(const std::string &name, const std::string &declared, bool rowIdAlias)
{
    TEngineFieldDesc f;
    f.Name = name;
    std::string decl = UpperCase(Trim(declared));
    std::string word = decl.substr(0, decl.find_first_of("( "));
    std::vector<int> args;
    if (size_t open = decl.find('('); open != std::string::npos) {
        std::string inner = decl.substr(open + 1, decl.find(')', open) - open - 1);
        size_t start = 0;
        while (start <= inner.size()) {
            size_t comma = inner.find(',', start);
            args.push_back(StrToIntDef(Trim(inner.substr(start, comma - start)), 0));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    static const std::map<std::string, TFieldType> words = {
        {"VARCHAR", ftString}, {"CHAR", ftString}, {"CHARACTER", ftString}, {"TEXT", ftString},
        {"STRING", ftString}, {"NVARCHAR", ftString}, {"ALPHA", ftString}, {"SMALLINT", ftSmallint},
        {"SHORT", ftSmallint}, {"INTEGER", ftInteger}, {"INT", ftInteger}, {"LONG", ftInteger},
        {"BIGINT", ftInteger}, {"WORD", ftWord}, {"BOOLEAN", ftBoolean}, {"BOOL", ftBoolean},
        {"LOGICAL", ftBoolean}, {"FLOAT", ftFloat}, {"DOUBLE", ftFloat}, {"REAL", ftFloat},
        {"NUMBER", ftFloat}, {"MONEY", ftCurrency}, {"CURRENCY", ftCurrency}, {"NUMERIC", ftBCD},
        {"DECIMAL", ftBCD}, {"BCD", ftBCD}, {"DATE", ftDate}, {"TIME", ftTime}, {"DATETIME", ftDateTime},
        {"TIMESTAMP", ftDateTime}, {"BYTES", ftBytes}, {"VARBYTES", ftVarBytes}, {"AUTOINC", ftAutoInc},
        {"BLOB", ftBlob}, {"BINARY", ftBlob}, {"MEMO", ftMemo}, {"CLOB", ftMemo}, {"GRAPHIC", ftGraphic},
        {"IMAGE", ftGraphic}, {"FMTMEMO", ftFmtMemo}, {"OLE", ftParadoxOle}, {"DBOLE", ftDBaseOle},
        {"TYPEDBINARY", ftTypedBinary},
    };
    auto it = words.find(word);
    f.Type = it == words.end() ? ftString : it->second;
    if (rowIdAlias)
        f.Type = ftAutoInc;
    switch (f.Type) {
    case ftString: f.Size = !args.empty() && args[0] > 0 ? args[0] : 255; break;
    case ftBytes:
    case ftVarBytes: f.Size = !args.empty() ? args[0] : 16; break;
    case ftBCD:
        f.Precision = !args.empty() && args[0] > 0 ? args[0] : 32;
        f.Size = args.size() > 1 ? args[1] : 0;
        break;
    default: break;
    }
    return f;
}

std::string DeclFromDesc(const TEngineFieldDesc &f)
{
    switch (f.Type) {
    case ftString: return "VARCHAR(" + IntToStr(f.Size > 0 ? f.Size : 255) + ")";
    case ftSmallint: return "SMALLINT";
    case ftInteger: return "INTEGER";
    case ftWord: return "WORD";
    case ftBoolean: return "BOOLEAN";
    case ftFloat: return "FLOAT";
    case ftCurrency: return "MONEY";
    case ftBCD: return "NUMERIC(" + IntToStr(f.Precision > 0 ? f.Precision : 32) + "," + IntToStr(f.Size) + ")";
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime: return "DATETIME";
    case ftBytes: return "BYTES(" + IntToStr(f.Size) + ")";
    case ftVarBytes: return "VARBYTES(" + IntToStr(f.Size) + ")";
    case ftAutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case ftBlob: return "BLOB";
    case ftMemo: return "MEMO";
    case ftGraphic: return "GRAPHIC";
    case ftFmtMemo: return "FMTMEMO";
    case ftParadoxOle: return "OLE";
    case ftDBaseOle: return "DBOLE";
    case ftTypedBinary: return "TYPEDBINARY";
    default: return "";
    }
}

bool IsTextType(TFieldType t) { return t == ftString || t == ftMemo || t == ftFmtMemo; }

// Whether SQLite turns numbers stored in a column of this declared type into
// texts (its rule of column affinity); a column declared STRING, ALPHA or
// with no type keeps them as numbers.
bool TextAffinity(const std::string &declared)
{
    const std::string d = UpperCase(declared);
    return Pos("INT", d) == 0 && (Pos("CHAR", d) > 0 || Pos("CLOB", d) > 0 || Pos("TEXT", d) > 0);
}

void Bind(sqlite3 *db, sqlite3_stmt *s, int index, const Variant &v, TFieldType type)
{
    int rc = SQLITE_OK;
    if (v.IsNull())
        rc = sqlite3_bind_null(s, index);
    else if (IsBlobType(type) && !IsTextType(type))
        rc = sqlite3_bind_blob64(s, index, v.Text().data(), v.Text().size(), SQLITE_TRANSIENT);
    else if (type == ftUnknown) {
        switch (v.Kind()) {
        case Variant::vkInteger: rc = sqlite3_bind_int64(s, index, v.AsInteger()); break;
        case Variant::vkFloat: rc = sqlite3_bind_double(s, index, v.AsFloat()); break;
        default: rc = sqlite3_bind_text64(s, index, v.Text().data(), v.Text().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    } else if (IsTextType(type))
        rc = sqlite3_bind_text64(s, index, v.AsString().data(), v.AsString().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (type == ftSmallint || type == ftInteger || type == ftWord || type == ftBoolean || type == ftAutoInc)
        rc = sqlite3_bind_int64(s, index, type == ftBoolean ? (v.AsBoolean() ? 1 : 0) : v.AsInteger());
    else
        rc = sqlite3_bind_double(s, index, v.AsFloat());
    if (rc != SQLITE_OK)
        Fail(db, rc, "");
}

// The text of a value in UTF-8. A file in UTF-8 hands its bytes over as they
// stand (asking for them as text would have SQLite copy them to end them
// with a zero); one in UTF-16 has SQLite convert them.
std::string_view ValueText(sqlite3_value *v, bool utf8)
{
    const void *p = utf8 ? sqlite3_value_blob(v) : sqlite3_value_text(v);
    return {p ? static_cast<const char *>(p) : "", static_cast<size_t>(sqlite3_value_bytes(v))};
}

// The value of a column of the row a statement stands on, read through one
// call into the statement (a text is written into out's own storage).
void ReadColumn(sqlite3_stmt *s, int col, bool utf8, Variant &out)
{
    sqlite3_value *v = sqlite3_column_value(s, col);
    const int type = sqlite3_value_type(v);
    switch (type) {
    case SQLITE_INTEGER: out.AssignInteger(sqlite3_value_int64(v)); break;
    case SQLITE_FLOAT: out.AssignFloat(sqlite3_value_double(v)); break;
    case SQLITE_NULL: out.AssignNull(); break;
    default: { // a text, or a blob's bytes as one
        const std::string_view text = ValueText(v, utf8 || type == SQLITE_BLOB);
        out.AssignText(text.data(), text.size());
    }
    }
}
Variant Column(sqlite3_stmt *s, int col, bool utf8)
{
    Variant v;
    ReadColumn(s, col, utf8, v);
    return v;
}

// A prepared statement in use: reset and unbound when the scope ends, so
// that nothing of SQLite stays active while our own code runs.
class TUse
{
public:
    explicit TUse(sqlite3_stmt *s) : s_(s) {}
    ~TUse()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    sqlite3_stmt *operator*() const { return s_; }

private:
    sqlite3_stmt *s_;
};

// How many write or transaction statements the connection ran. A rollback
// undoes changes that neither the connection's change counter nor the
// file's data version tells of, so what a cursor learnt of its rows holds
// only while this count stays as it was.
using TWriteCount = std::shared_ptr<uint64_t>;

struct TSql {
    std::string Text;
    std::vector<Variant> Args;
};

class SqliteDatabase;

// Prepared statements by text, one set per connection, shared by its
// cursors: a table opened again (with the same filter) runs what it ran
// before without parsing it again. Every use resets its statement, so one
// serves whichever cursor asks next, and making room never finalizes one a
// caller still steps; SQLite prepares a statement again itself when the
// schema changes.
class TStatementCache
{
public:
    explicit TStatementCache(sqlite3 *db) : db_(db) {}
    ~TStatementCache() { Clear(); }
    sqlite3_stmt *Get(const std::string &sql, const std::string &detail)
    {
        int rc = SQLITE_OK;
        sqlite3_stmt *s = Prepared(sql, rc);
        if (!s)
            Fail(db_, rc, detail);
        return s;
    }
    // The statement, or null with SQLite's code when it refuses the text.
    sqlite3_stmt *Prepared(const std::string &sql, int &rc)
    {
        auto it = cache_.find(sql);
        if (it != cache_.end())
            return it->second;
        sqlite3_stmt *s = nullptr;
        rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(s);
            return nullptr;
        }
        if (cache_.size() >= kMax)
            Trim();
        cache_.emplace(sql, s);
        return s;
    }
    void Clear()
    {
        for (auto &[text, s] : cache_)
            sqlite3_finalize(s);
        cache_.clear();
    }
    // Finalizes what no caller further up still steps.
    void Trim()
    {
        std::erase_if(cache_, [](const auto &entry) {
            if (sqlite3_stmt_busy(entry.second))
                return false;
            sqlite3_finalize(entry.second);
            return true;
        });
    }

private:
    static constexpr size_t kMax = 256;
    sqlite3 *db_;
    std::map<std::string, sqlite3_stmt *> cache_;
};
using TStatements = std::shared_ptr<TStatementCache>;

// Rows read ahead of a cursor's position, in the order they are handed out.
// A row is handed out by swapping its values with the caller's, so the
// storage of the values (texts included) goes round between the cursor, the
// caller and the next read instead of being made and freed for every row.
// End says the read reached the last row in its direction.
struct TReadAhead {
    std::vector<TEngineRow> Rows; // the first Count hold a read's rows
    size_t Count = 0;
    size_t Next = 0;
    bool End = false;

    // Whether nothing is held: no row left and no end known.
    bool empty() const { return Next == Count && !End; }
    void clear() { Count = 0, Next = 0, End = false; }
    // Storage for one more row of width values.
    TEngineRow &Add(size_t width)
    {
        if (Count == Rows.size())
            Rows.emplace_back();
        TEngineRow &row = Rows[Count++];
        row.Values.resize(width);
        return row;
    }
    // The next row; false at the end.
    bool Take(TEngineRow &row)
    {
        if (Next == Count)
            return false;
        TEngineRow &next = Rows[Next++];
        row.RowId = next.RowId;
        row.Values.swap(next.Values);
        return true;
    }
};

struct TFilter {
    hDBIFilter Handle = 0;
    void *ClientData = nullptr;
    int Priority = 0;
    std::unique_ptr<TFilterExpression> Expression;
    TFilterExpression::TSqlSplit Sql; // of the expression: what SQLite decides, and the rest
    TRecordFilterCallback Callback = nullptr;
    bool Active = false;
};

// The direction and collation of each column of an index.
struct TIndexColumns {
    std::vector<bool> Descending, NoCase;
};

class SqliteCursor : public TEngineCursor
{
    // The texts of one text field over the record set, by rowid, so that a
    // search typed key after key reads memory instead of the table: the
    // first rows up to kMaxTexts rows and kMaxTextBytes bytes of text, and
    // past them the table is scanned.
    static constexpr size_t kMaxTexts = size_t(1) << 20;
    static constexpr size_t kMaxTextBytes = size_t(64) << 20;
    struct TTexts {
        int Field = -1; // -1 until read
        bool Complete = false; // every row of the record set is held
        std::vector<int64_t> RowIds; // ascending
        std::string Bytes; // every text, one after the other
        std::vector<size_t> Ends; // by row: where its text ends in Bytes
        std::vector<bool> Blank;
        std::string_view Text(size_t i) const
        {
            const size_t begin = i ? Ends[i - 1] : 0;
            return std::string_view(Bytes).substr(begin, Ends[i] - begin);
        }
    };

public:
    SqliteCursor(sqlite3 *db, std::string schema, std::string table, std::vector<TEngineFieldDesc> fields,
        std::vector<TEngineIndexDesc> indexes, std::vector<TIndexColumns> indexColumns, bool readOnly, bool dropOnClose,
        std::string rowIdAlias,
        std::string rowIdName, bool replaces, std::vector<int> loose, bool utf8, TWriteCount writes, TStatements stmts)
        : db_(db)
        , stmts_(std::move(stmts))
        , schema_(std::move(schema))
        , table_(std::move(table))
        , fields_(std::move(fields))
        , indexes_(std::move(indexes))
        , columns_(std::move(indexColumns))
        , readOnly_(readOnly)
        , dropOnClose_(dropOnClose)
        , rowIdAlias_(std::move(rowIdAlias))
        , rowId_(std::move(rowIdName))
        , replaces_(replaces)
        , loose_(std::move(loose))
        , utf8_(utf8)
        , writes_(std::move(writes))
    {
        qualified_ = Quote(schema_) + "." + Quote(table_);
        dataVersionSql_ = "PRAGMA " + Quote(schema_) + ".data_version";
        std::string columns;
        for (const TEngineFieldDesc &f : fields_)
            // A blob's length is read without its bytes; a text's in bytes,
            // as length() counts characters up to a zero.
            columns += (columns.empty() ? "" : ", ")
                + (IsBlobType(f.Type) ? "CASE WHEN typeof(" + Quote(f.Name) + ") = 'text' THEN length(CAST(" + Quote(f.Name)
                        + " AS BLOB)) ELSE length(" + Quote(f.Name) + ") END"
                                      : Quote(f.Name));
        selectList_ = rowId_ + (columns.empty() ? "" : ", " + columns);
        aliasField_ = rowIdAlias_.empty() ? -1 : FieldIndex(rowIdAlias_);
        aheadList_ = aliasField_ >= 0 ? columns : selectList_;
        SwitchToIndex("");
    }
    ~SqliteCursor() override
    {
        if (dropOnClose_)
            stmts_->Trim(), sqlite3_exec(db_, ("DROP TABLE IF EXISTS " + qualified_).c_str(), nullptr, nullptr, nullptr);
    }

    const std::vector<TEngineFieldDesc> &Fields() const override { return fields_; }
    std::vector<TEngineIndexDesc> Indexes() const override { return indexes_; }
    const std::string &TableName() const override { return table_; }
    bool ReadOnly() const override { return readOnly_; }

    void SwitchToIndex(const std::string &indexName) override
    {
        for (size_t i = 0; i < indexes_.size(); ++i) {
            const TEngineIndexDesc &ix = indexes_[i];
            if (indexName.empty() ? ix.Primary : SameText(ix.Name, indexName)) {
                SwitchTo(ix.Fields, ix.Descending, columns_[i]);
                return;
            }
        }
        if (!indexName.empty())
            throw EDBEngineError(DBIERR_NOSUCHINDEX, "Index: " + indexName);
        SwitchToFields({}, false, false);
    }
    void SwitchToFields(const std::vector<std::string> &names, bool descending, bool caseInsensitive) override
    {
        TIndexColumns columns;
        columns.Descending.assign(names.size(), descending);
        columns.NoCase.assign(names.size(), caseInsensitive);
        SwitchTo(names, descending, columns);
    }
    // The order of an index whose columns each have their own direction
    // and collation; descending tells the first one's, which the rowid
    // that breaks ties follows.
    void SwitchTo(const std::vector<std::string> &names, bool descending, const TIndexColumns &columns)
    {
        std::vector<int> keys;
        for (const std::string &n : names) {
            int i = FieldIndex(n);
            if (i < 0)
                throw EDBEngineError(DBIERR_NOSUCHINDEX, "Field: " + n);
            keys.push_back(i);
        }
        // The count does not depend on the order; the places learnt do.
        TKnown kept;
        if (low_.empty() && high_.empty())
            kept.Stamped = known_.Stamped, kept.Writes = known_.Writes, kept.DataVersion = known_.DataVersion,
            kept.Count = known_.Count, kept.CountedTo = known_.CountedTo, kept.Counted = known_.Counted,
            kept.CountStarted = known_.CountStarted;
        rowIdOrder_ = keys.empty() || (keys.size() == 1 && SameText(fields_[keys[0]].Name, rowIdAlias_));
        keyFields_ = std::move(keys);
        nullCheck_ = {};
        descending_ = descending;
        caseInsensitive_ = !columns.NoCase.empty() && columns.NoCase[0];
        noCase_ = columns.NoCase;
        flip_.clear();
        for (bool d : columns.Descending)
            flip_.push_back(d != descending);
        noCase_.resize(keyFields_.size()), flip_.resize(keyFields_.size());
        ResetRange();
        known_ = std::move(kept);
        SetToBegin();
    }
    const std::vector<int> &KeyFields() const override { return keyFields_; }
    bool KeyCaseInsensitive() const override { return caseInsensitive_; }

    void SetRange(const std::vector<Variant> &low, bool lowInclusive, const std::vector<Variant> &high,
        bool highInclusive) override
    {
        low_ = low, high_ = high;
        if (low_.size() > keyFields_.size())
            low_.resize(keyFields_.size());
        if (high_.size() > keyFields_.size())
            high_.resize(keyFields_.size());
        lowInclusive_ = lowInclusive, highInclusive_ = highInclusive;
        known_ = {};
        SetToBegin();
    }
    void ResetRange() override
    {
        low_.clear(), high_.clear();
        known_ = {};
        SetToBegin();
    }

    void SetToBegin() override { Reposition(pBegin); }
    void SetToEnd() override { Reposition(pEnd); }
    bool SetToRowId(int64_t rowId) override
    {
        TEngineRow row;
        if (!ReadRow(rowId, true, row) || !Passes(row)) {
            // In a rowid order the place of a row gone is known: the cursor
            // stands on its crack, and reads on from the rows around it.
            if (rowIdOrder_) {
                Reposition(pAt);
                posRow_ = rowId;
                posKey_.assign(keyFields_.size(), Variant(rowId));
            }
            return false;
        }
        Reposition(pAt);
        Stand(row);
        return true;
    }
    bool SetToKey(const std::vector<Variant> &key, TKeySearch search, bool partialLastText) override
    {
        std::vector<Variant> k = key;
        if (k.size() > keyFields_.size())
            k.resize(keyFields_.size());
        Reposition(pBegin);
        TSql sql;
        std::string where = RangeWhere(sql);
        std::vector<std::string> exprs = KeyExprs(k.size());
        std::string cond;
        if (search == keySEARCHEQ && !partialLastText)
            cond = EqualTuple(exprs, k, sql);
        else {
            bool after = search == keySEARCHGT;
            // Ascending: key >= value (or >); descending the other way.
            cond = Tuple(exprs, k, descending_ ? (after ? "<" : "<=") : (after ? ">" : ">="), sql);
        }
        where += (where.empty() ? " WHERE " : " AND ") + cond;
        // The first row at or after the key that the filters let through.
        TEngineRow found;
        bool have = false;
        int64_t limit = 16;
        std::string order = OrderBy(+1);
        for (;;) {
            std::vector<TEngineRow> rows = Query(selectList_, where, order, limit, sql);
            for (const TEngineRow &r : rows)
                if (Passes(r)) {
                    found = r, have = true;
                    break;
                }
            if (have || static_cast<int64_t>(rows.size()) < limit)
                break;
            // Continue after the last row read.
            Stand(rows.back());
            TSql next = sql;
            where = RangeWhere(next);
            where += (where.empty() ? " WHERE " : " AND ") + cond + " AND " + After(+1, next);
            sql = next;
            limit = std::min<int64_t>(limit * 4, 4096);
        }
        if (!have) {
            Reposition(pEnd);
            return false;
        }
        Reposition(pAt);
        Stand(found);
        if (search != keySEARCHEQ || !partialLastText)
            return true;
        // A partial text key matches when the row's texts begin with it.
        for (size_t i = 0; i < k.size(); ++i) {
            const Variant &v = found.Values[keyFields_[i]];
            bool last = i + 1 == k.size();
            if (last && partialLastText && k[i].Kind() == Variant::vkText) {
                std::string a = v.AsString(), b = k[i].Text();
                if (noCase_[i])
                    a = UpperCase(a), b = UpperCase(b);
                if (a.compare(0, b.size(), b) != 0)
                    return false;
            } else if (CompareValues(v, k[i], noCase_[i]) != 0)
                return false;
        }
        return true;
    }

    TGetResult GetNextRecord(TEngineRow &row) override { return Step(+1, row); }
    TGetResult GetPriorRecord(TEngineRow &row) override { return Step(-1, row); }
    TGetResult GetRecord(TEngineRow &row) override
    {
        if (pos_ != pAt)
            return grError;
        if (!ReadRow(posRow_, true, row) || !Passes(row))
            return grError;
        Shown(row);
        return grOK;
    }

    bool ScanForward(int fieldIndex, const std::function<bool(const Variant &)> &match, TEngineRow &row,
        const TTextSearch *search) override
    {
        if (!FiltersDecidedBySql() || IsBlobType(fields_[fieldIndex].Type)) {
            while (Step(+1, row) == grOK)
                if (match(fieldIndex >= 0 ? row.Values[fieldIndex] : Variant()))
                    return true;
            return false;
        }
        if (const TTexts *texts = Texts(fieldIndex); texts && (texts->Complete || !descending_)) {
            if (ScanTexts(*texts, match, row, search))
                return true;
            if (texts->Complete)
                return false;
        }
        // Only the key fields and the searched one are read; RangeWhere
        // holds the filters. A text that cannot hold what is searched is
        // passed over where it stands in SQLite's page, unread.
        std::string list = rowId_;
        for (int k : keyFields_)
            list += ", " + Quote(fields_[k].Name);
        list += ", " + Quote(fields_[fieldIndex].Name);
        const int valueCol = static_cast<int>(keyFields_.size()) + 1;
        const bool loose = IsLoose(fieldIndex);
        const TTextFilter sieve(fields_[fieldIndex].Type == ftString ? search : nullptr);
        int64_t limit = 256;
        for (;;) {
            if (pos_ == pEnd)
                return false;
            TSql sql;
            std::string where = RangeWhere(sql);
            if (pos_ == pAt)
                where += (where.empty() ? " WHERE " : " AND ") + After(+1, sql);
            sqlite3_stmt *s = stmts_->Get(
                "SELECT " + list + " FROM " + qualified_ + where + OrderBy(+1) + " LIMIT " + IntToStr(limit),
                "Table: " + table_);
            int64_t matchRow = 0;
            bool matched = false;
            std::vector<Variant> lastKey;
            int64_t lastRow = 0;
            int64_t count = 0;
            {
                TUse use(s);
                BindAll(s, sql.Args);
                int rc;
                Variant v;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                    ++count;
                    lastRow = sqlite3_column_int64(s, 0);
                    if (count == limit) {
                        lastKey.clear();
                        for (size_t i = 0; i < keyFields_.size(); ++i)
                            lastKey.push_back(Column(s, static_cast<int>(i) + 1, utf8_));
                    }
                    if (sieve.Active() && sqlite3_column_type(s, valueCol) == SQLITE_TEXT
                        && !sieve.MayHold(ValueText(sqlite3_column_value(s, valueCol), utf8_)))
                        continue;
                    ReadColumn(s, valueCol, utf8_, v);
                    if (loose)
                        Shown(v);
                    // A match that throws leaves the statement reset by use.
                    if (match(v)) {
                        matchRow = lastRow, matched = true;
                        break;
                    }
                }
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    Fail(db_, rc, "Table: " + table_);
            }
            if (matched) {
                Reposition(pAt);
                ReadRow(matchRow, false, row);
                Stand(row);
                Shown(row);
                return true;
            }
            if (count < limit) {
                Reposition(pEnd);
                return false;
            }
            Reposition(pAt);
            posKey_ = lastKey, posRow_ = lastRow;
            limit = std::min<int64_t>(limit * 4, 8192);
        }
    }

    // The record set's texts of a field, read once per state of the data;
    // null when they are not held. Only in a rowid order, which memory
    // keeps as SQLite does.
    const TTexts *Texts(int fieldIndex)
    {
        if (!rowIdOrder_ || fields_[fieldIndex].Type != ftString || !Learns())
            return nullptr;
        Known();
        TTexts &t = known_.Texts;
        if (t.Field == fieldIndex)
            return t.RowIds.empty() && !t.Complete ? nullptr : &t;
        Stamp();
        t = {};
        t.Field = fieldIndex;
        TSql sql;
        std::string where = RangeWhere(sql);
        sqlite3_stmt *s = stmts_->Get("SELECT " + rowId_ + ", " + Quote(fields_[fieldIndex].Name) + " FROM " + qualified_
                + where + " ORDER BY " + rowId_ + " LIMIT " + IntToStr(static_cast<int64_t>(kMaxTexts) + 1),
            "Table: " + table_);
        {
            TUse use(s);
            BindAll(s, sql.Args);
            int rc;
            bool full = false;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const int type = sqlite3_column_type(s, 1);
                std::string_view text;
                if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) // as SQLite shows it
                    text = {reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                        static_cast<size_t>(sqlite3_column_bytes(s, 1))};
                else if (type != SQLITE_NULL)
                    text = ValueText(sqlite3_column_value(s, 1), utf8_);
                full = type == SQLITE_BLOB || t.RowIds.size() == kMaxTexts || t.Bytes.size() + text.size() > kMaxTextBytes;
                if (full)
                    break;
                t.RowIds.push_back(sqlite3_column_int64(s, 0));
                t.Blank.push_back(type == SQLITE_NULL);
                t.Bytes += text;
                t.Ends.push_back(t.Bytes.size());
            }
            if (!full && rc != SQLITE_DONE)
                Fail(db_, rc, "Table: " + table_);
            t.Complete = !full;
        }
        t.Bytes.shrink_to_fit();
        return t.RowIds.empty() && !t.Complete ? nullptr : &t;
    }
    // ScanForward over the texts held, from the position on. Past the last
    // row held the cursor stands on it, for the table to be scanned on.
    bool ScanTexts(const TTexts &t, const std::function<bool(const Variant &)> &match, TEngineRow &row,
        const TTextSearch *search)
    {
        if (pos_ == pEnd)
            return false;
        const int64_t n = static_cast<int64_t>(t.RowIds.size());
        int64_t i;
        if (!descending_)
            i = pos_ == pBegin ? 0 : std::upper_bound(t.RowIds.begin(), t.RowIds.end(), posRow_) - t.RowIds.begin();
        else
            i = (pos_ == pBegin ? n : std::lower_bound(t.RowIds.begin(), t.RowIds.end(), posRow_) - t.RowIds.begin()) - 1;
        const TTextFilter sieve(search);
        Variant v;
        for (; i >= 0 && i < n; i += Direction()) {
            if (t.Blank[i])
                v = Variant();
            else if (sieve.Active() && !sieve.MayHold(t.Text(i)))
                continue;
            else
                v.AssignText(t.Text(i).data(), t.Text(i).size());
            if (match(v)) {
                Reposition(pAt);
                if (!ReadRow(t.RowIds[i], false, row))
                    throw EDBEngineError(DBIERR_KEYORRECDELETED, "Table: " + table_);
                Stand(row);
                Shown(row);
                return true;
            }
        }
        if (t.Complete)
            Reposition(pEnd);
        else if (n > 0 && (pos_ == pBegin || posRow_ < t.RowIds.back())) {
            Reposition(pAt);
            posRow_ = t.RowIds.back();
            posKey_.assign(keyFields_.size(), Variant(posRow_)); // a rowid order's key is the rowid
        }
        return false;
    }

    // What a search looks for in a text, tested on its bytes: false only for
    // a text that cannot match. A text past ASCII is left to the match when
    // the case does not count, as its letters fold beyond ASCII's.
    class TTextFilter
    {
    public:
        explicit TTextFilter(const TTextSearch *search)
            : s_(search && !search->Value.empty() && search->MatchType >= 0 && search->MatchType <= 2 ? search : nullptr)
        {
            if (s_ && !s_->CaseSensitive && !std::all_of(s_->Value.begin(), s_->Value.end(), IsAsciiByte))
                s_ = nullptr;
        }
        bool Active() const { return s_ != nullptr; }
        bool MayHold(std::string_view text) const
        {
            const std::string &v = s_->Value;
            if (s_->CaseSensitive)
                return s_->MatchType == 0 ? text == v : s_->MatchType == 1 ? text.starts_with(v) : text.find(v) != text.npos;
            unsigned char high = 0; // upper-casing may change a text's length past ASCII
            for (unsigned char c : text)
                high |= c;
            if (high & 0x80)
                return true;
            if (text.size() < v.size() || (s_->MatchType == 0 && text.size() != v.size()))
                return false;
            if (s_->MatchType != 2)
                return FoldedAt(text.data(), v);
            const char upper = v[0], lower = static_cast<char>(std::tolower(static_cast<unsigned char>(upper)));
            for (size_t at = 0; at + v.size() <= text.size(); ++at)
                if ((text[at] == upper || text[at] == lower) && FoldedAt(text.data() + at, v))
                    return true;
            return false;
        }

    private:
        static bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }
        // Whether the text at p is the upper-cased value, ASCII letters folded.
        static bool FoldedAt(const char *p, const std::string &v)
        {
            for (size_t i = 0; i < v.size(); ++i) {
                const char c = p[i];
                if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != v[i])
                    return false;
            }
            return true;
        }
        const TTextSearch *s_;
    };

    int64_t RecordCount() override
    {
        if (Known() && known_.Count >= 0)
            return known_.Count;
        const bool keep = Learns();
        if (keep)
            Stamp();
        int64_t n = 0;
        if (!FiltersDecidedBySql()) {
            TSaved saved(*this);
            SetToBegin();
            TEngineRow row;
            while (Step(+1, row) == grOK)
                ++n;
        } else {
            TSql sql;
            std::string where = RangeWhere(sql);
            n = ScalarInt("SELECT count(*) FROM " + qualified_ + where, sql);
        }
        if (keep)
            known_.Count = n;
        return n;
    }
    bool CountAhead(int64_t rows) override
    {
        if (Known() && known_.Count >= 0)
            return true;
        if (!Learns() || !FiltersDecidedBySql())
            return true;
        if (rows <= 0)
            return false;
        Stamp();
        // Steps go through the table in its rowid order, whatever the
        // cursor's order: the bound of a step is the rows-th row after the
        // last one counted, and the step counts the rows of the record set
        // up to it.
        // The first step starts at the smallest rowid there is, which a
        // row may have.
        const int64_t from = known_.CountedTo;
        const std::string past = known_.CountStarted ? " > ?" : " >= ?";
        known_.CountStarted = true;
        int64_t to = 0;
        bool last = true;
        {
            sqlite3_stmt *s = stmts_->Get("SELECT " + rowId_ + " FROM " + qualified_ + " NOT INDEXED WHERE " + rowId_
                    + past + " ORDER BY " + rowId_ + " LIMIT 1 OFFSET ?",
                "Table: " + table_);
            TUse use(s);
            sqlite3_bind_int64(s, 1, from);
            sqlite3_bind_int64(s, 2, rows - 1);
            int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW)
                to = sqlite3_column_int64(s, 0), last = false;
            else if (rc != SQLITE_DONE)
                Fail(db_, rc, "Table: " + table_);
        }
        TSql sql;
        std::string where = RangeWhere(sql);
        int64_t n = rows;
        if (!where.empty() || last) {
            where += (where.empty() ? " WHERE " : " AND ") + rowId_ + past;
            sql.Args.push_back(Variant(from));
            if (!last) {
                where += " AND " + rowId_ + " <= ?";
                sql.Args.push_back(Variant(to));
            }
            n = ScalarInt("SELECT count(*) FROM " + qualified_ + " NOT INDEXED" + where, sql);
        }
        known_.Counted += n;
        known_.CountedTo = to;
        if (last)
            known_.Count = known_.Counted;
        return last;
    }
    int64_t SeqNo() override
    {
        if (pos_ != pAt)
            return 0;
        if (Known() && known_.AtRow == posRow_ && known_.AtSeqNo > 0)
            return known_.AtSeqNo;
        int64_t n = 0;
        const bool keep = Learns();
        if (keep)
            Stamp();
        if (HasActiveFilters()) {
            TSaved saved(*this);
            int64_t target = posRow_;
            SetToBegin();
            TEngineRow row;
            for (int64_t i = 1; n == 0 && Step(+1, row) == grOK; ++i)
                if (row.RowId == target)
                    n = i;
        } else if (known_.Dense && (descending_ ? posRow_ <= known_.First : posRow_ >= known_.First)
            && RowIdDistance(known_.First, posRow_) < static_cast<uint64_t>(known_.Count))
            n = static_cast<int64_t>(RowIdDistance(known_.First, posRow_)) + 1;
        else {
            TSql sql;
            std::string where = RangeWhere(sql);
            where += (where.empty() ? " WHERE " : " AND ") + After(-1, sql);
            n = ScalarInt("SELECT count(*) FROM " + qualified_ + where, sql) + 1;
        }
        if (keep && n > 0)
            known_.AtRow = posRow_, known_.AtSeqNo = n;
        return n;
    }
    bool SetToSeqNo(int64_t seqNo) override
    {
        TEngineRow row;
        bool found = false;
        if (seqNo < 1)
            Reposition(pEnd);
        else if (HasActiveFilters()) {
            // The filters decide row by row.
            SetToBegin();
            found = true;
            for (int64_t i = 0; found && i < seqNo; ++i)
                found = Step(+1, row) == grOK;
        } else if (Dense()) {
            found = seqNo <= known_.Count && ReadRow(RowIdPast(known_.First, seqNo - 1), true, row);
        } else
            found = SampledRow(seqNo, row);
        if (!found) {
            Reposition(pEnd);
            return false;
        }
        Reposition(pAt);
        Stand(row);
        if (Learns()) {
            Stamp();
            known_.AtRow = row.RowId, known_.AtSeqNo = seqNo;
        }
        return true;
    }
    int CompareRows(int64_t a, int64_t b) override
    {
        if (a == b)
            return 0;
        TEngineRow ra, rb;
        if (!ReadRow(a, false, ra) || !ReadRow(b, false, rb))
            return a < b ? -1 : 1;
        for (size_t i = 0; i < keyFields_.size(); ++i) {
            const int k = keyFields_[i];
            int c = CompareValues(ra.Values[k], rb.Values[k], noCase_[i]);
            if (c != 0)
                return descending_ != flip_[i] ? -c : c;
        }
        int c = a < b ? -1 : 1;
        return descending_ ? -c : c;
    }
    void Refresh() override { ahead_.clear(), known_ = {}; }

    int64_t InsertRecord(const std::vector<Variant> &values, const std::vector<bool> &assigned) override
    {
        CheckWritable();
        std::string cols, marks;
        TSql sql;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (assigned[i]) {
                cols += (cols.empty() ? "" : ", ") + Quote(fields_[i].Name);
                marks += marks.empty() ? "?" : ", ?";
            }
        std::string text = cols.empty() ? "INSERT INTO " + qualified_ + " DEFAULT VALUES"
                                        : "INSERT INTO " + qualified_ + " (" + cols + ") VALUES (" + marks + ")";
        const TOwnChange change = BeginChange();
        sqlite3_stmt *s = stmts_->Get(text, "Table: " + table_);
        {
            TUse use(s);
            int n = 0;
            for (size_t i = 0; i < fields_.size(); ++i)
                if (assigned[i])
                    Bind(db_, s, ++n, values[i], fields_[i].Type);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                Fail(db_, rc, "Table: " + table_);
        }
        int64_t id = sqlite3_last_insert_rowid(db_);
        EndChange(change, change.Counted && Member(id) ? 1 : 0);
        TEngineRow row;
        Reposition(pAt);
        if (ReadRow(id, false, row))
            Stand(row);
        return id;
    }
    int64_t ModifyRecord(int64_t rowId, const std::vector<Variant> &values, const std::vector<bool> &assigned) override
    {
        CheckWritable();
        std::string sets;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (assigned[i])
                sets += (sets.empty() ? "" : ", ") + Quote(fields_[i].Name) + " = ?";
        if (sets.empty()) {
            TEngineRow row;
            if (!ReadRow(rowId, false, row))
                throw EDBEngineError(DBIERR_KEYORRECDELETED, "Table: " + table_);
            return rowId;
        }
        const bool was = Known() && known_.Count >= 0 && Member(rowId);
        TOwnChange change = BeginChange();
        // A new rowid makes another row of it: the count is taken again.
        int64_t newRowId = rowId;
        if (aliasField_ >= 0 && assigned[aliasField_] && !values[aliasField_].IsNull())
            change.Counted = false, newRowId = values[aliasField_].AsInteger();
        sqlite3_stmt *s = stmts_->Get("UPDATE " + qualified_ + " SET " + sets + " WHERE " + rowId_ + " = ?", "Table: " + table_);
        {
            TUse use(s);
            int n = 0;
            for (size_t i = 0; i < fields_.size(); ++i)
                if (assigned[i])
                    Bind(db_, s, ++n, values[i], fields_[i].Type);
            sqlite3_bind_int64(s, ++n, rowId);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                Fail(db_, rc, "Table: " + table_);
        }
        if (sqlite3_changes(db_) == 0)
            throw EDBEngineError(DBIERR_KEYORRECDELETED, "Table: " + table_);
        EndChange(change, change.Counted ? (Member(rowId) ? 1 : 0) - (was ? 1 : 0) : 0);
        TEngineRow row;
        Reposition(pAt);
        if (ReadRow(newRowId, false, row))
            Stand(row);
        return newRowId;
    }
    void DeleteRecord(int64_t rowId) override
    {
        CheckWritable();
        TEngineRow row;
        bool had = ReadRow(rowId, false, row);
        const bool was = Known() && known_.Count >= 0 && Member(rowId);
        const TOwnChange change = BeginChange();
        sqlite3_stmt *s = stmts_->Get("DELETE FROM " + qualified_ + " WHERE " + rowId_ + " = ?", "Table: " + table_);
        {
            TUse use(s);
            sqlite3_bind_int64(s, 1, rowId);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                Fail(db_, rc, "Table: " + table_);
        }
        if (!had || sqlite3_changes(db_) == 0)
            throw EDBEngineError(DBIERR_KEYORRECDELETED, "Table: " + table_);
        EndChange(change, was ? -1 : 0);
        // The cursor stays on the crack the row leaves.
        Reposition(pAt);
        Stand(row);
    }
    std::string ReadBlob(int64_t rowId, int fieldIndex) override
    {
        sqlite3_stmt *s = stmts_->Get(
            "SELECT " + Quote(fields_[fieldIndex].Name) + " FROM " + qualified_ + " WHERE " + rowId_ + " = ?", "Table: " + table_);
        TUse use(s);
        sqlite3_bind_int64(s, 1, rowId);
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            throw EDBEngineError(DBIERR_KEYORRECDELETED, "Table: " + table_);
        if (rc != SQLITE_ROW)
            Fail(db_, rc, "Table: " + table_);
        return Column(s, 0, utf8_).AsString();
    }

    hDBIFilter AddFilter(void *clientData, int priority, bool, const uint8_t *expression, size_t expressionSize,
        TRecordFilterCallback callback) override
    {
        TFilter f;
        f.Handle = ++lastFilter_;
        f.ClientData = clientData;
        f.Priority = priority;
        f.Callback = callback;
        if (expression) {
            f.Expression = std::make_unique<TFilterExpression>(expression, expressionSize, fields_);
            f.Sql = f.Expression->SqlCondition({
                [this](int field) {
                    return IsBlobType(fields_[field].Type) ? std::string()
                        : IsLoose(field)                   ? "CAST(" + Quote(fields_[field].Name) + " AS TEXT)"
                                                           : Quote(fields_[field].Name);
                },
                utf8_});
            // Whatever SQLite refuses to read of it is left to the cursor, so
            // that a filter the block holds always walks.
            if (!f.Sql.Where.empty()) {
                int rc = SQLITE_OK;
                if (!stmts_->Prepared("SELECT " + rowId_ + " FROM " + qualified_ + " WHERE " + f.Sql.Where, rc))
                    f.Sql = {{}, {}, {0}};
            }
        } else if (!callback)
            throw EDBEngineError(DBIERR_INVALIDFILTER, "No expression and no callback");
        filters_.push_back(std::move(f));
        ++filterChanges_;
        std::stable_sort(filters_.begin(), filters_.end(),
            [](const TFilter &a, const TFilter &b) { return a.Priority < b.Priority; });
        return lastFilter_;
    }
    void ActivateFilter(hDBIFilter filter) override
    {
        FindFilter(filter).Active = true, ahead_.clear(), known_ = {}, ++filterChanges_;
    }
    void DeactivateFilter(hDBIFilter filter) override
    {
        FindFilter(filter).Active = false, ahead_.clear(), known_ = {}, ++filterChanges_;
    }
    void DropFilter(hDBIFilter filter) override
    {
        FindFilter(filter);
        std::erase_if(filters_, [filter](const TFilter &f) { return f.Handle == filter; });
        ahead_.clear();
        known_ = {};
        ++filterChanges_;
    }
    bool HasActiveFilters() const override
    {
        return std::any_of(filters_.begin(), filters_.end(), [](const TFilter &f) { return f.Active; });
    }

    // Whether SQLite alone decides which rows the active filters keep.
    bool FiltersDecidedBySql() const
    {
        return std::all_of(filters_.begin(), filters_.end(),
            [](const TFilter &f) { return !f.Active || (f.Expression && !f.Callback && f.Sql.Rest.empty()); });
    }

    int FieldIndex(const std::string &name) const
    {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (SameText(fields_[i].Name, name))
                return static_cast<int>(i);
        return -1;
    }

    bool IsLoose(int field) const { return std::find(loose_.begin(), loose_.end(), field) != loose_.end(); }
    // A number of a string field as the text SQLite makes of it.
    void Shown(Variant &v)
    {
        if (v.Kind() == Variant::vkInteger)
            v = Variant(IntToStr(v.AsInteger()));
        else if (v.Kind() == Variant::vkFloat) {
            sqlite3_stmt *s = stmts_->Get("SELECT CAST(? AS TEXT)", "Table: " + table_);
            TUse use(s);
            sqlite3_bind_double(s, 1, v.AsFloat());
            if (sqlite3_step(s) == SQLITE_ROW)
                ReadColumn(s, 0, true, v);
        }
    }
    void Shown(TEngineRow &row)
    {
        for (int i : loose_)
            Shown(row.Values[i]);
    }
    bool HoldsLooseNumbers(const TEngineRow &row) const
    {
        return std::any_of(loose_.begin(), loose_.end(), [&](int i) {
            return row.Values[i].Kind() == Variant::vkInteger || row.Values[i].Kind() == Variant::vkFloat;
        });
    }

private:
    enum TPos { pBegin, pEnd, pAt };

    // What the cursor learnt of its record set (its range and filters
    // applied), with the state of the data it was learnt from: the file's
    // data version tells of other connections, the write count of this one.
    struct TSample {
        std::vector<Variant> Key;
        int64_t RowId = 0;
    };
    struct TKnown {
        bool Stamped = false;
        uint64_t Writes = 0;
        int64_t DataVersion = 0;
        int64_t Count = -1; // -1 until counted
        int64_t CountedTo = INT64_MIN, Counted = 0; // the steps of CountAhead: the rows up to that rowid
        bool CountStarted = false;
        bool DenseChecked = false, Dense = false;
        int64_t First = 0; // rowid of the first row, when Dense
        std::vector<TSample> Samples; // the rows at places 1, 1 + kSampleStep, 1 + 2 kSampleStep, ...
        bool SamplesEnd = false; // no row at the place after the last sample
        int64_t AtRow = 0, AtSeqNo = 0; // the last row whose place was asked or gone to
        TTexts Texts; // of the field searched last
    };

    // Keeps and restores the position around a counting walk.
    struct TSaved {
        explicit TSaved(SqliteCursor &c) : c_(c), pos_(c.pos_), key_(c.posKey_), row_(c.posRow_) {}
        ~TSaved()
        {
            c_.Reposition(pos_);
            c_.posKey_ = key_, c_.posRow_ = row_;
        }
        SqliteCursor &c_;
        TPos pos_;
        std::vector<Variant> key_;
        int64_t row_;
    };

    void CheckWritable() const
    {
        if (readOnly_)
            throw EDBEngineError(DBIERR_TABLEREADONLY, "Table: " + table_);
    }

    // What is learnt of the rows is kept only where the rows decide it: a
    // filter callback may answer differently tomorrow.
    bool Learns() const
    {
        return std::none_of(filters_.begin(), filters_.end(), [](const TFilter &f) { return f.Active && f.Callback; });
    }
    int64_t DataVersion() { return ScalarInt(dataVersionSql_, {}); }
    // Whether no other connection committed since the rows were read ahead.
    // Asking takes the file's lock (some microseconds), so a walk that runs
    // on without a pause asks once per kAheadCheck, while a person's next
    // key always finds the file asked again.
    static constexpr std::chrono::milliseconds kAheadCheck {5};
    bool AheadCurrent()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - aheadChecked_ < kAheadCheck)
            return true;
        aheadChecked_ = now;
        return aheadVersion_ == DataVersion();
    }
    // Whether what was learnt still holds; forgets it when it does not.
    bool Known()
    {
        if (!known_.Stamped)
            return false;
        if (known_.Writes == *writes_ && known_.DataVersion == DataVersion())
            return true;
        known_ = {};
        return false;
    }
    void Stamp()
    {
        if (known_.Stamped)
            return;
        known_.Stamped = true;
        known_.Writes = *writes_;
        known_.DataVersion = DataVersion();
    }
    int Direction() const { return descending_ ? -1 : 1; }
    // Rowids span the whole 64-bit range: distances along the order are
    // taken unsigned, which no subtraction of two of them overflows.
    uint64_t RowIdDistance(int64_t from, int64_t to) const
    {
        return descending_ ? static_cast<uint64_t>(from) - static_cast<uint64_t>(to)
                           : static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
    }
    int64_t RowIdPast(int64_t from, int64_t n) const
    {
        return static_cast<int64_t>(descending_ ? static_cast<uint64_t>(from) - static_cast<uint64_t>(n)
                                                : static_cast<uint64_t>(from) + static_cast<uint64_t>(n));
    }
    // Whether the row is one of the record set.
    bool Member(int64_t rowId)
    {
        TEngineRow row;
        return ReadRow(rowId, true, row) && Passes(row);
    }
    // Around a change of the cursor's own: whether the count may follow it,
    // and then the count after it. The rows' places are learnt again.
    struct TOwnChange {
        bool Counted = false;
        int64_t Changes = 0;
    };
    TOwnChange BeginChange()
    {
        TOwnChange c;
        c.Counted = !replaces_ && Known() && known_.Count >= 0;
        c.Changes = sqlite3_total_changes64(db_);
        ++*writes_;
        return c;
    }
    // delta: the change's effect on the record set. Triggers and cascades
    // change more rows than one, and then the count is taken again.
    void EndChange(const TOwnChange &c, int delta)
    {
        const int64_t count = known_.Count + delta;
        known_ = {};
        if (c.Counted && sqlite3_total_changes64(db_) == c.Changes + 1) {
            Stamp();
            known_.Count = count;
        }
    }

    // Rowids without a gap in a rowid order: the n-th row is the first
    // one's rowid + n − 1 (− with a descending order). Asked once per state
    // of the data; it needs the count.
    bool Dense()
    {
        if (!rowIdOrder_)
            return false;
        Known();
        if (!known_.DenseChecked) {
            const int64_t count = RecordCount();
            TSql first, last;
            std::vector<TEngineRow> a = Query(selectList_, RangeWhere(first), OrderBy(+1), 1, first);
            std::vector<TEngineRow> b = Query(selectList_, RangeWhere(last), OrderBy(-1), 1, last);
            Stamp();
            known_.DenseChecked = true;
            if (!a.empty() && !b.empty() && count > 0 && RowIdDistance(a[0].RowId, b[0].RowId) == static_cast<uint64_t>(count - 1))
                known_.Dense = true, known_.First = a[0].RowId;
        }
        return known_.Dense;
    }
    // The n-th row (no filter active) from the nearest learnt row before it:
    // every kSampleStep-th row's key is learnt on the way, so that the next
    // move to any place before the farthest one reached reads a short
    // stretch of at most kSampleStep rows.
    static constexpr int64_t kSampleStep = 1024;
    bool SampledRow(int64_t n, TEngineRow &row)
    {
        Known();
        Stamp();
        // The walk reads in one transaction: each statement on its own
        // takes the file's shared lock, reads its header and lets go.
        struct TOneRead {
            sqlite3 *Db;
            bool Own;
            explicit TOneRead(sqlite3 *db)
                : Db(db)
                , Own(sqlite3_get_autocommit(db) && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            {
            }
            ~TOneRead()
            {
                if (Own && sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        } oneRead(db_);
        const size_t j = static_cast<size_t>((n - 1) / kSampleStep);
        const int64_t r = (n - 1) % kSampleStep;
        while (known_.Samples.size() <= j) {
            if (known_.SamplesEnd)
                return false;
            TEngineRow found;
            bool any;
            if (known_.Samples.empty()) {
                TSql sql;
                std::vector<TEngineRow> rows = Query(selectList_, RangeWhere(sql), OrderBy(+1), 1, sql);
                any = !rows.empty();
                if (any)
                    found = std::move(rows[0]);
            } else {
                const TSample &last = known_.Samples.back();
                any = RowPast(last.Key, last.RowId, kSampleStep - 1, found);
            }
            if (!any) {
                known_.SamplesEnd = true;
                return false;
            }
            TSample sample;
            for (int k : keyFields_)
                sample.Key.push_back(found.Values[k]);
            sample.RowId = found.RowId;
            known_.Samples.push_back(std::move(sample));
        }
        const TSample &from = known_.Samples[j];
        if (r == 0)
            return ReadRow(from.RowId, true, row);
        return RowPast(from.Key, from.RowId, r - 1, row);
    }
    // The row skip rows past the one at (key, rowId) in the order (skip 0:
    // the next one), in the range. Past a row value that takes in the rowid
    // SQLite seeks by the key alone and tests the whole value row by row, at
    // twice the cost of a step; so the rows of this very key are counted on
    // their own (at most skip + 1 of them) and the long stretch is walked
    // past the key, where the seek decides it all.
    bool RowPast(const std::vector<Variant> &key, int64_t rowId, int64_t skip, TEngineRow &row)
    {
        const bool forward = !descending_;
        const std::vector<std::string> exprs = KeyExprs(keyFields_.size());
        TSql same;
        std::string where = RangeWhere(same);
        where += (where.empty() ? " WHERE " : " AND ") + EqualTuple(exprs, key, same) + " AND " + rowId_
            + (forward ? " > ?" : " < ?");
        same.Args.push_back(Variant(rowId));
        TSql counted = same;
        counted.Args.push_back(Variant(skip + 1));
        const int64_t equal = ScalarInt("SELECT count(*) FROM (SELECT 1 FROM " + qualified_ + where + " LIMIT ?)", counted);
        std::vector<TEngineRow> rows;
        if (equal > skip)
            rows = Query(selectList_, where, OrderBy(+1), 1, same, skip);
        else {
            TSql past;
            where = RangeWhere(past);
            where += (where.empty() ? " WHERE " : " AND ") + Tuple(exprs, key, forward ? ">" : "<", past);
            rows = Query(selectList_, where, OrderBy(+1), 1, past, skip - equal);
        }
        if (rows.empty())
            return false;
        row = std::move(rows[0]);
        return true;
    }

    TFilter &FindFilter(hDBIFilter h)
    {
        for (TFilter &f : filters_)
            if (f.Handle == h)
                return f;
        throw EDBEngineError(DBIERR_INVALIDHNDL, "Filter: " + IntToStr(h));
    }

    void Reposition(TPos pos)
    {
        pos_ = pos;
        ahead_.clear();
        ++moves_;
        // A step after a move reads one row, the next reads a page of a grid
        // and each further one twice as many: a filter that keeps few rows
        // has SQLite look through no more than the dataset asks for, and a
        // page takes two statements.
        batch_ = 1;
    }
    void Stand(const TEngineRow &row)
    {
        posKey_.clear();
        for (int k : keyFields_)
            posKey_.push_back(row.Values[k]);
        posRow_ = row.RowId;
    }

    // Whether every active filter keeps the row, read under RangeWhere: the
    // parts of an expression SQLite decided are not tested again, unless the
    // filters changed since (a callback that set another filter) and the
    // row must pass them all. A callback runs with nothing of SQLite active;
    // what it raises goes on after the position is put back on the row, and
    // a callback that moved this very cursor (a resync from inside the
    // filter) finds it standing on the row again.
    bool Passes(const TEngineRow &row, bool decidedBySql = true)
    {
        if (!HasActiveFilters())
            return true;
        if (HoldsLooseNumbers(row)) {
            TEngineRow shown = row;
            Shown(shown);
            return Passes(shown, decidedBySql);
        }
        const uint64_t changes = filterChanges_;
        for (size_t i = 0; i < filters_.size(); ++i) {
            TFilter &f = filters_[i];
            if (!f.Active)
                continue;
            if (f.Expression && !(decidedBySql ? f.Expression->AcceptsRest(row, f.Sql.Rest) : f.Expression->Accepts(row)))
                return false;
            if (f.Callback) {
                uint64_t moves = moves_;
                TPos pos = pos_;
                std::vector<Variant> key = posKey_;
                int64_t at = posRow_;
                std::exception_ptr raised;
                int keep = 1;
                try {
                    keep = f.Callback(f.ClientData, row);
                } catch (...) {
                    raised = std::current_exception();
                }
                if (moves != moves_) {
                    Reposition(pos);
                    posKey_ = key, posRow_ = at;
                }
                if (raised)
                    std::rethrow_exception(raised);
                if (!keep)
                    return false;
                if (moves != moves_ || changes != filterChanges_)
                    return Passes(row, false); // the filters may have changed under the callback
            }
        }
        return true;
    }

    TGetResult Step(int dir, TEngineRow &row)
    {
        for (;;) {
            if (dir > 0 && pos_ == pEnd)
                return grEOF;
            if (dir < 0 && pos_ == pBegin)
                return grBOF;
            // Rows read ahead hold while neither this connection nor another
            // one changed the file since.
            if (ahead_.empty() || aheadDir_ != dir || aheadChanges_ != sqlite3_total_changes64(db_)
                || !AheadCurrent()) {
                TSql sql;
                std::string where = RangeWhere(sql);
                if (pos_ == pAt)
                    where += (where.empty() ? " WHERE " : " AND ") + After(dir, sql);
                ReadAhead(where, OrderBy(dir), batch_, sql);
                batch_ = std::min(batch_ == 1 ? 32 : batch_ * 2, 1024);
                aheadDir_ = dir;
                aheadChanges_ = sqlite3_total_changes64(db_);
                aheadVersion_ = DataVersion();
                aheadChecked_ = std::chrono::steady_clock::now();
            }
            // Past the last row of a read that reached the end: a filter
            // that keeps no row after these would else have SQLite look
            // through the same rows again to find nothing.
            // Taken into the caller's row, whose storage serves again.
            if (!ahead_.Take(row)) {
                Reposition(dir > 0 ? pEnd : pBegin);
                return dir > 0 ? grEOF : grBOF;
            }
            pos_ = pAt;
            Stand(row);
            Shown(row);
            if (Passes(row))
                return grOK;
        }
    }

    // SQL pieces. Keys are compared in the order's collation; a null key
    // sorts first, as SQLite orders it.
    std::vector<std::string> KeyExprs(size_t n) const
    {
        std::vector<std::string> exprs;
        for (size_t i = 0; i < n && i < keyFields_.size(); ++i) {
            const TEngineFieldDesc &f = fields_[keyFields_[i]];
            exprs.push_back(Quote(f.Name) + (noCase_[i] && IsTextType(f.Type) ? " COLLATE NOCASE" : ""));
        }
        return exprs;
    }
    std::string OrderBy(int dir) const
    {
        bool desc = (dir < 0) != descending_;
        std::string order = " ORDER BY ";
        if (!rowIdOrder_) { // a key of the rowid alone is the rowid
            const std::vector<std::string> exprs = KeyExprs(keyFields_.size());
            for (size_t i = 0; i < exprs.size(); ++i)
                order += exprs[i] + (desc != flip_[i] ? " DESC, " : ", ");
        }
        return order + rowId_ + (desc ? " DESC" : "");
    }
    // The lexicographic comparison of expressions with values (op one of
    // < <= > >=), nulls first.
    // Whether any row holds a null in the first n key fields. Asked once per
    // change of the data: the long form of "less than" cannot use an index,
    // so it is kept for tables that need it.
    bool KeysHoldNulls(size_t n) const
    {
        bool nullable = false;
        for (size_t i = 0; i < n && i < keyFields_.size(); ++i)
            nullable = nullable || !fields_[keyFields_[i]].Required;
        if (!nullable)
            return false;
        const int64_t changes = sqlite3_total_changes64(db_);
        if (nullCheck_.Fields == n && nullCheck_.Changes == changes && nullCheck_.Done)
            return nullCheck_.Result;
        std::string cond;
        for (size_t i = 0; i < n && i < keyFields_.size(); ++i)
            cond += (cond.empty() ? "" : " OR ") + Quote(fields_[keyFields_[i]].Name) + " IS NULL";
        sqlite3_stmt *s = stmts_->Get("SELECT 1 FROM " + qualified_ + " WHERE " + cond + " LIMIT 1", "Table: " + table_);
        bool result;
        {
            TUse use(s);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                Fail(db_, rc, "Table: " + table_);
            result = rc == SQLITE_ROW;
        }
        nullCheck_ = {true, n, changes, result};
        return result;
    }

    // A row value comparison is right only while no null is compared: a null
    // value asks for the long form, and so does "less than" over key fields
    // that may hold nulls (a null key is less than any value, which SQLite's
    // row values do not say).
    std::string Tuple(
        const std::vector<std::string> &exprs, const std::vector<Variant> &values, const std::string &op, TSql &sql) const
    {
        if (exprs.empty())
            return op.size() == 2 ? "1" : "0";
        bool anyNull = std::any_of(values.begin(), values.end(), [](const Variant &v) { return v.IsNull(); });
        // A column ordered against the first compares the other way round.
        auto flipped = [this](size_t i) { return i < flip_.size() && flip_[i]; };
        bool mixed = false;
        for (size_t i = 0; i < exprs.size(); ++i)
            mixed = mixed || flipped(i);
        if (!anyNull && !mixed && (op[0] == '>' || !KeysHoldNulls(exprs.size()))) {
            std::string l = "(", r = "(";
            for (size_t i = 0; i < exprs.size(); ++i) {
                l += (i ? ", " : "") + exprs[i];
                r += i ? ", ?" : "?";
                sql.Args.push_back(values[i]);
            }
            return l + ") " + op + " " + r + ")";
        }
        std::string any;
        for (size_t i = 0; i < exprs.size(); ++i) {
            const bool greater = (op[0] == '>') != flipped(i);
            std::string term;
            for (size_t j = 0; j < i; ++j) {
                term += exprs[j] + " IS ? AND ";
                sql.Args.push_back(values[j]);
            }
            if (greater) {
                if (values[i].IsNull())
                    term += exprs[i] + " IS NOT NULL";
                else {
                    term += exprs[i] + " > ?";
                    sql.Args.push_back(values[i]);
                }
            } else if (values[i].IsNull())
                term += "0";
            else {
                term += "(" + exprs[i] + " < ? OR " + exprs[i] + " IS NULL)";
                sql.Args.push_back(values[i]);
            }
            any += (any.empty() ? "(" : " OR (") + term + ")";
        }
        if (op.size() == 2) {
            std::string eq;
            for (size_t i = 0; i < exprs.size(); ++i) {
                eq += (i ? " AND " : "") + exprs[i] + " IS ?";
                sql.Args.push_back(values[i]);
            }
            any += " OR (" + eq + ")";
        }
        return "(" + any + ")";
    }
    static std::string EqualTuple(const std::vector<std::string> &exprs, const std::vector<Variant> &values, TSql &sql)
    {
        std::string eq = "1";
        for (size_t i = 0; i < exprs.size(); ++i) {
            eq += " AND " + exprs[i] + " IS ?";
            sql.Args.push_back(values[i]);
        }
        return "(" + eq + ")";
    }
    // Rows after (dir +1) or before (dir -1) the position, in the order.
    std::string After(int dir, TSql &sql) const { return After(dir, posKey_, posRow_, sql); }
    std::string After(int dir, const std::vector<Variant> &key, int64_t rowId, TSql &sql) const
    {
        bool forward = (dir > 0) != descending_;
        if (rowIdOrder_) {
            sql.Args.push_back(Variant(rowId));
            return rowId_ + (forward ? " > ?" : " < ?");
        }
        std::vector<std::string> exprs = KeyExprs(keyFields_.size());
        exprs.push_back(rowId_);
        std::vector<Variant> values = key;
        values.push_back(Variant(rowId));
        return Tuple(exprs, values, forward ? ">" : "<", sql);
    }
    std::string RangeWhere(TSql &sql) const
    {
        std::string where;
        auto add = [&where](const std::string &c) { where += (where.empty() ? " WHERE " : " AND ") + c; };
        if (!low_.empty() && !high_.empty() && low_ == high_ && lowInclusive_ && highInclusive_)
            add(EqualTuple(KeyExprs(low_.size()), low_, sql));
        else {
            if (!low_.empty())
                add(Tuple(KeyExprs(low_.size()), low_, descending_ ? (lowInclusive_ ? "<=" : "<") : (lowInclusive_ ? ">=" : ">"), sql));
            if (!high_.empty())
                add(Tuple(KeyExprs(high_.size()), high_, descending_ ? (highInclusive_ ? ">=" : ">") : (highInclusive_ ? "<=" : "<"), sql));
        }
        // What SQLite decides of the filters; Passes tests the rest.
        for (const TFilter &f : filters_)
            if (f.Active && !f.Sql.Where.empty()) {
                add(f.Sql.Where);
                sql.Args.insert(sql.Args.end(), f.Sql.Args.begin(), f.Sql.Args.end());
            }
        return where;
    }

    void BindAll(sqlite3_stmt *s, const std::vector<Variant> &args)
    {
        for (size_t i = 0; i < args.size(); ++i)
            Bind(db_, s, static_cast<int>(i) + 1, args[i], ftUnknown);
    }
    TEngineRow RowFrom(sqlite3_stmt *s) const
    {
        TEngineRow r;
        r.RowId = sqlite3_column_int64(s, 0);
        r.Values.reserve(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i)
            r.Values.push_back(Column(s, static_cast<int>(i) + 1, utf8_));
        return r;
    }
    std::vector<TEngineRow> Query(const std::string &list, const std::string &where, const std::string &order,
        int64_t limit, const TSql &sql, int64_t offset = 0)
    {
        sqlite3_stmt *s = stmts_->Get("SELECT " + list + " FROM " + qualified_ + where + order + " LIMIT "
                + IntToStr(limit) + (offset > 0 ? " OFFSET " + IntToStr(offset) : ""),
            "Table: " + table_);
        std::vector<TEngineRow> rows;
        TUse use(s);
        BindAll(s, sql.Args);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            rows.push_back(RowFrom(s));
        if (rc != SQLITE_DONE)
            Fail(db_, rc, "Table: " + table_);
        return rows;
    }
    void ReadAhead(const std::string &where, const std::string &order, int64_t limit, const TSql &sql)
    {
        // The limit is an argument, so that one statement serves every batch.
        sqlite3_stmt *s = stmts_->Get("SELECT " + aheadList_ + " FROM " + qualified_ + where + order + " LIMIT ?",
            "Table: " + table_);
        const int first = aliasField_ >= 0 ? 0 : 1; // the column of the first field
        ahead_.clear();
        TUse use(s);
        BindAll(s, sql.Args);
        sqlite3_bind_int64(s, static_cast<int>(sql.Args.size()) + 1, limit);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            TEngineRow &row = ahead_.Add(fields_.size());
            for (size_t i = 0; i < fields_.size(); ++i)
                ReadColumn(s, static_cast<int>(i) + first, utf8_, row.Values[i]);
            row.RowId = aliasField_ >= 0 ? row.Values[aliasField_].AsInteger() : sqlite3_column_int64(s, 0);
        }
        if (rc != SQLITE_DONE) {
            ahead_.clear();
            Fail(db_, rc, "Table: " + table_);
        }
        ahead_.End = static_cast<int64_t>(ahead_.Count) < limit;
    }
    bool ReadRow(int64_t rowId, bool inRange, TEngineRow &row)
    {
        TSql sql;
        std::string where = inRange ? RangeWhere(sql) : "";
        where += (where.empty() ? " WHERE " : " AND ") + rowId_ + " = ?";
        sql.Args.push_back(Variant(rowId));
        std::vector<TEngineRow> rows = Query(selectList_, where, "", 1, sql);
        if (rows.empty())
            return false;
        row = std::move(rows.front());
        return true;
    }
    int64_t ScalarInt(const std::string &text, const TSql &sql)
    {
        sqlite3_stmt *s = stmts_->Get(text, "Table: " + table_);
        TUse use(s);
        BindAll(s, sql.Args);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW)
            Fail(db_, rc, "Table: " + table_);
        return sqlite3_column_int64(s, 0);
    }

    sqlite3 *db_;
    TStatements stmts_;
    struct TNullCheck {
        bool Done = false;
        size_t Fields = 0;
        int64_t Changes = 0;
        bool Result = false;
    };
    mutable TNullCheck nullCheck_;
    std::string schema_, table_, qualified_, selectList_, dataVersionSql_;
    // What a walk reads: the fields alone when one of them is the rowid (a
    // column fewer for SQLite to hand over per row), else selectList_.
    std::string aheadList_;
    int aliasField_ = -1;
    std::vector<TEngineFieldDesc> fields_;
    std::vector<TEngineIndexDesc> indexes_;
    std::vector<TIndexColumns> columns_; // by index: its columns' directions and collations
    bool readOnly_, dropOnClose_;
    std::string rowIdAlias_; // the INTEGER PRIMARY KEY column, "" when none
    std::string rowId_; // how SQL names the rowid: a name no column of the table shadows
    bool rowIdOrder_ = true; // the order is the rowid's
    bool replaces_; // the table replaces rows on conflicts
    // String fields whose column may hold numbers: a string field's value is
    // the text it shows, so rows leave the cursor with those numbers as
    // texts, while the cursor's own keys keep what SQLite orders by.
    std::vector<int> loose_;
    bool utf8_; // the file keeps its texts in UTF-8
    TWriteCount writes_;
    TKnown known_;
    std::vector<int> keyFields_;
    bool descending_ = false, caseInsensitive_ = false;
    std::vector<bool> flip_; // by key field: ordered against the first key field's direction
    std::vector<bool> noCase_; // by key field: compared case-insensitively

    std::vector<Variant> low_, high_;
    bool lowInclusive_ = true, highInclusive_ = true;
    TPos pos_ = pBegin;
    std::vector<Variant> posKey_; // key values of the row the cursor stands on (or the crack it left)
    int64_t posRow_ = 0;
    TReadAhead ahead_; // rows read ahead in aheadDir_
    int aheadDir_ = 0;
    int64_t aheadChanges_ = 0; // the connection's change count when they were read
    int64_t aheadVersion_ = 0; // the file's data version then
    std::chrono::steady_clock::time_point aheadChecked_; // when it was last asked
    int batch_ = 1;
    uint64_t moves_ = 0; // counts repositionings, so a callback's moves are seen
    std::vector<TFilter> filters_;
    uint64_t filterChanges_ = 0; // counts changes of the filters, so a callback's changes are seen
    hDBIFilter lastFilter_ = 0;
};

class SqliteStatement : public TEngineStatement
{
public:
    SqliteStatement(SqliteDatabase &db, sqlite3 *h, std::string detail) : db_(db), h_(h), detail_(std::move(detail)) {}
    ~SqliteStatement() override
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
    }
    void SetProp(uint32_t prop, int64_t value) override
    {
        if (prop == stmtBLANKS)
            blanksAsZero_ = value != 0;
        else if (prop != stmtAUXTBLS)
            throw EDBEngineError(DBIERR_NOTSUPPORTED, "Statement property: " + IntToHex(prop, 8));
    }
    void Prepare(TQueryLanguage language, const std::string &text) override
    {
        if (stmt_)
            sqlite3_finalize(stmt_), stmt_ = nullptr;
        sql_ = language == qryLangQBE ? TranslateQbe(text, blanksAsZero_) : text;
        values_.clear();
        if (language == qryLangQBE && sql_.empty())
            return; // a query that checks no field: no answer
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v2(h_, sql_.c_str(), -1, &stmt_, &tail);
        if (rc != SQLITE_OK)
            Fail(h_, rc, detail_);
        if (!stmt_)
            throw EDBEngineError(DBIERR_SQLERROR, "Empty statement");
        if (tail && !Trim(StringReplace(tail, ";", "", true)).empty())
            throw EDBEngineError(DBIERR_SQLERROR, "Only one statement at a time: " + Trim(tail));
        values_.assign(sqlite3_bind_parameter_count(stmt_), {Variant(), ftUnknown});
    }
    std::vector<std::string> ParamNames() const override
    {
        std::vector<std::string> names;
        for (int i = 1; stmt_ && i <= sqlite3_bind_parameter_count(stmt_); ++i) {
            const char *n = sqlite3_bind_parameter_name(stmt_, i);
            names.push_back(n ? std::string(n + 1) : std::string());
        }
        return names;
    }
    void SetParam(const std::string &name, const Variant &value, TFieldType type) override
    {
        std::vector<std::string> names = ParamNames();
        bool found = false;
        for (size_t i = 0; i < names.size(); ++i)
            if (SameText(names[i], name))
                values_[i] = {value, type}, found = true;
        if (!found)
            throw EDBEngineError(DBIERR_SQLERROR, "Parameter not found: " + name);
    }
    std::unique_ptr<TEngineCursor> Execute() override;
    int64_t RowsAffected() const override { return rowsAffected_; }

private:
    void BindValues(sqlite3_stmt *s)
    {
        for (size_t i = 0; i < values_.size(); ++i)
            Bind(h_, s, static_cast<int>(i) + 1, values_[i].first, values_[i].second);
    }

    SqliteDatabase &db_;
    sqlite3 *h_;
    std::string detail_;
    sqlite3_stmt *stmt_ = nullptr;
    std::string sql_;
    std::vector<std::pair<Variant, TFieldType>> values_;
    bool blanksAsZero_ = false;
    int64_t rowsAffected_ = 0;
};

// A table as a cursor addresses it.
struct TTableDesc {
    std::string Actual; // the name as the schema spells it
    std::vector<TEngineFieldDesc> Fields;
    std::vector<TEngineIndexDesc> Indexes;
    std::vector<TIndexColumns> Columns; // by index
    std::string RowIdAlias, RowIdName;
    bool Replaces = false;
    std::vector<int> Loose; // string fields whose column SQLite may give numbers (no TEXT affinity)
};

class SqliteDatabase : public TEngineDatabase
{
public:
    SqliteDatabase(std::string fileName, sqlite3 *h, bool readOnly)
        : TEngineDatabase(std::move(fileName))
        , h_(h)
        , readOnly_(readOnly)
    {
        // SQLite hands texts over in UTF-8 whatever the file keeps; only the
        // order of texts in SQL depends on it.
        TRows encoding = Exec("PRAGMA encoding", {});
        utf8_ = encoding.empty() || SameText(encoding[0][0].AsString(), "UTF-8");
    }
    ~SqliteDatabase() override { sqlite3_close_v2(h_); }

    bool ReadOnly() const override { return readOnly_; }
    std::string FileDetail() const { return "File: " + FileName(); }

    std::vector<std::string> TableNames() override
    {
        std::vector<std::string> names;
        for (auto &r : Exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name", {}))
            names.push_back(r[0].AsString());
        return names;
    }
    bool TableExists(const std::string &name) override
    {
        return !Exec("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {Variant(name)}).empty();
    }
    std::unique_ptr<TEngineCursor> OpenTable(const std::string &name, bool readOnly) override
    {
        try {
            return OpenIn("main", name, readOnly || readOnly_, false);
        } catch (const EDBEngineError &e) {
            // A view has no rowid to tell its rows apart by: it opens
            // read-only, as the answer of a query over it.
            if (e.ErrorCode() != DBIERR_NOSUCHTABLE
                || Exec("SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE", {Variant(name)}).empty())
                throw;
        }
        SqliteStatement view(*this, h_, FileDetail());
        view.Prepare(qryLangSQL, "SELECT * FROM " + Quote(name));
        return view.Execute();
    }
    std::unique_ptr<TEngineCursor> OpenIn(const std::string &schema, const std::string &name, bool readOnly, bool drop)
    {
        // A table of the file is described once while neither its schema nor
        // anything this connection wrote has changed since.
        if (schema != "main")
            return Cursor(schema, Describe(schema, name, drop), readOnly, drop);
        sqlite3_stmt *s = stmts_->Get("PRAGMA main.schema_version", FileDetail());
        int64_t version;
        {
            TUse use(s);
            int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW)
                Fail(h_, rc, FileDetail());
            version = sqlite3_column_int64(s, 0);
        }
        if (version != describedVersion_ || *writes_ != describedWrites_)
            described_.clear(), describedVersion_ = version, describedWrites_ = *writes_;
        auto it = described_.find(UpperCase(name));
        if (it == described_.end())
            it = described_.emplace(UpperCase(name), Describe(schema, name, drop)).first;
        return Cursor(schema, it->second, readOnly, drop);
    }
    std::unique_ptr<TEngineCursor> Cursor(const std::string &schema, const TTableDesc &d, bool readOnly, bool drop)
    {
        return std::make_unique<SqliteCursor>(h_, schema, d.Actual, d.Fields, d.Indexes, d.Columns, readOnly, drop, d.RowIdAlias,
            d.RowIdName, d.Replaces, d.Loose, utf8_, writes_, stmts_);
    }
    // What a cursor needs to know of a table; refuses one it cannot address.
    TTableDesc Describe(const std::string &schema, const std::string &name, bool drop)
    {
        TRows found = Exec(
            "SELECT name, sql FROM " + Quote(schema) + ".sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
            {Variant(name)});
        if (found.empty())
            throw EDBEngineError(DBIERR_NOSUCHTABLE, "Table: " + name);
        std::string actual = found[0][0].AsString();
        std::vector<TEngineFieldDesc> fields;
        std::vector<std::pair<std::string, std::string>> pkCols;
        std::vector<int> loose;
        int pkCount = 0;
        for (auto &r : Exec("PRAGMA " + Quote(schema) + ".table_info(" + Quote(actual) + ")", {})) {
            std::string col = r[1].AsString(), type = r[2].AsString();
            if (r[5].AsInteger() > 0)
                ++pkCount, pkCols.emplace_back(col, UpperCase(Trim(type)));
            TEngineFieldDesc f = DescFromDecl(col, type, false);
            f.Required = r[3].AsInteger() != 0;
            if (f.Type == ftString && !TextAffinity(type))
                loose.push_back(static_cast<int>(fields.size()));
            fields.push_back(f);
        }
        std::vector<TEngineIndexDesc> indexes;
        std::vector<TIndexColumns> columns;
        // An INTEGER PRIMARY KEY column is the rowid itself, unless SQLite
        // keeps an index for the key (as it does for one declared DESC).
        std::string rowIdAlias;
        if (pkCount == 1 && pkCols[0].second == "INTEGER")
            for (TEngineFieldDesc &f : fields)
                if (f.Name == pkCols[0].first) {
                    rowIdAlias = f.Name;
                    f.Type = ftAutoInc;
                    TEngineIndexDesc ix;
                    ix.Fields = {f.Name};
                    ix.Primary = ix.Unique = true;
                    indexes.push_back(ix);
                    columns.push_back({{false}, {false}});
                }
        for (auto &r : Exec("PRAGMA " + Quote(schema) + ".index_list(" + Quote(actual) + ")", {})) {
            std::string ixName = r[1].AsString(), origin = r[3].AsString();
            bool unique = r[2].AsInteger() != 0;
            TEngineIndexDesc ix;
            ix.Name = origin == "pk" ? "" : ixName;
            ix.Primary = origin == "pk";
            ix.Unique = unique;
            bool expression = false, first = true;
            TIndexColumns cols;
            for (auto &c : Exec("PRAGMA " + Quote(schema) + ".index_xinfo(" + Quote(ixName) + ")", {})) {
                if (c[5].AsInteger() == 0)
                    continue; // not a key column
                if (c[1].AsInteger() < 0) {
                    expression = true;
                    continue;
                }
                ix.Fields.push_back(c[2].AsString());
                cols.Descending.push_back(c[3].AsInteger() != 0);
                cols.NoCase.push_back(SameText(c[4].AsString(), "NOCASE"));
                if (first) {
                    ix.Descending = c[3].AsInteger() != 0;
                    ix.CaseInsensitive = SameText(c[4].AsString(), "NOCASE");
                    first = false;
                }
            }
            if (!expression)
                indexes.push_back(ix), columns.push_back(std::move(cols));
            if (ix.Primary)
                rowIdAlias = "";
        }
        // Rows are addressed by their rowid under a name that no column
        // shadows: a column called rowid would else be taken for it, and an
        // edit or a delete would reach every row holding the same value.
        std::string rowIdName = rowIdAlias.empty() ? std::string() : Quote(rowIdAlias);
        for (const char *name : {"_rowid_", "oid", "rowid"})
            if (rowIdName.empty()
                && std::none_of(fields.begin(), fields.end(), [&](const TEngineFieldDesc &f) { return SameText(f.Name, name); }))
                rowIdName = name;
        sqlite3_stmt *probe = nullptr;
        if (rowIdName.empty()
            || sqlite3_prepare_v2(h_, ("SELECT " + rowIdName + " FROM " + Quote(schema) + "." + Quote(actual)).c_str(), -1,
                   &probe, nullptr)
                != SQLITE_OK) {
            sqlite3_finalize(probe);
            if (drop)
                sqlite3_exec(h_, ("DROP TABLE IF EXISTS " + Quote(schema) + "." + Quote(actual)).c_str(), nullptr, nullptr, nullptr);
            throw EDBEngineError(DBIERR_NOTSUPPORTED,
                "Table: " + actual + "\nThe table has no rowid by which its records could be told apart");
        }
        sqlite3_finalize(probe);
        // A table that resolves conflicts by replacing rows deletes rows that
        // the change counter does not count (see SqliteCursor::Counted).
        const bool replaces = Pos("REPLACE", UpperCase(found[0][1].AsString())) > 0;
        std::erase_if(loose, [&](int i) { return fields[i].Type != ftString; });
        return {actual, std::move(fields), std::move(indexes), std::move(columns), rowIdAlias, rowIdName, replaces,
            std::move(loose)};
    }
    void CreateTable(const std::string &name, const std::vector<TEngineFieldDesc> &fields,
        const std::vector<TEngineIndexDesc> &indexes) override
    {
        CheckWritable();
        if (TableExists(name))
            throw EDBEngineError(DBIERR_TABLEEXISTS, "Table: " + name);
        std::string cols;
        const TEngineIndexDesc *primary = nullptr;
        for (const TEngineIndexDesc &ix : indexes)
            if (ix.Primary)
                primary = &ix;
        bool autoInc = false;
        for (const TEngineFieldDesc &f : fields) {
            cols += (cols.empty() ? "" : ", ") + Quote(f.Name) + " " + DeclFromDesc(f) + (f.Required ? " NOT NULL" : "");
            autoInc = autoInc || f.Type == ftAutoInc;
        }
        if (primary && !(autoInc && primary->Fields.size() == 1)) {
            std::string keys;
            for (const std::string &k : primary->Fields)
                keys += (keys.empty() ? "" : ", ") + Quote(k) + (primary->CaseInsensitive ? " COLLATE NOCASE" : "")
                    + (primary->Descending ? " DESC" : "");
            cols += ", PRIMARY KEY (" + keys + ")";
        }
        Exec("CREATE TABLE " + Quote(name) + " (" + cols + ")", {});
        for (const TEngineIndexDesc &ix : indexes)
            if (!ix.Primary)
                AddIndex(name, ix);
    }
    void DeleteTable(const std::string &name) override
    {
        CheckWritable();
        if (!TableExists(name))
            throw EDBEngineError(DBIERR_NOSUCHTABLE, "Table: " + name);
        Exec("DROP TABLE " + Quote(name), {});
    }
    void EmptyTable(const std::string &name) override
    {
        CheckWritable();
        if (!TableExists(name))
            throw EDBEngineError(DBIERR_NOSUCHTABLE, "Table: " + name);
        Exec("DELETE FROM " + Quote(name), {});
    }
    void AddIndex(const std::string &table, const TEngineIndexDesc &ix) override
    {
        CheckWritable();
        if (ix.Name.empty() || ix.Fields.empty())
            throw EDBEngineError(DBIERR_NOSUCHINDEX, "An index needs a name and fields");
        std::string keys;
        for (const std::string &k : ix.Fields)
            keys += (keys.empty() ? "" : ", ") + Quote(k) + (ix.CaseInsensitive ? " COLLATE NOCASE" : "")
                + (ix.Descending ? " DESC" : "");
        Exec(std::string("CREATE ") + (ix.Unique ? "UNIQUE " : "") + "INDEX " + Quote(ix.Name) + " ON " + Quote(table)
                + " (" + keys + ")",
            {});
    }
    void DeleteIndex(const std::string &, const std::string &indexName) override
    {
        CheckWritable();
        Exec("DROP INDEX " + Quote(indexName), {});
    }
    void BatchCopy(TEngineCursor &source, const std::string &table) override
    {
        CheckWritable();
        std::vector<TEngineFieldDesc> fields = source.Fields();
        for (TEngineFieldDesc &f : fields)
            if (f.Type == ftAutoInc)
                f.Type = ftInteger;
        bool own = !InTransaction();
        if (own)
            StartTransaction();
        try {
            if (TableExists(table))
                DeleteTable(table);
            CreateTable(table, fields, {});
            std::unique_ptr<TEngineCursor> target = OpenTable(table, false);
            std::vector<bool> all(fields.size(), true);
            TEngineRow row;
            source.SetToBegin();
            while (source.GetNextRecord(row) == grOK) {
                for (size_t i = 0; i < fields.size(); ++i)
                    if (IsBlobType(fields[i].Type) && !row.Values[i].IsNull())
                        row.Values[i] = Variant(source.ReadBlob(row.RowId, static_cast<int>(i)));
                target->InsertRecord(row.Values, all);
            }
            if (own)
                Commit();
        } catch (...) {
            if (own)
                Rollback();
            throw;
        }
    }

    std::unique_ptr<TEngineStatement> AllocStatement() override
    {
        return std::make_unique<SqliteStatement>(*this, h_, FileDetail());
    }
    void StartTransaction() override
    {
        if (inTransaction_)
            throw EDBEngineError(DBIERR_SQLERROR, "A transaction is already active");
        Exec("BEGIN", {});
        inTransaction_ = true;
    }
    void Commit() override
    {
        Exec("COMMIT", {});
        inTransaction_ = false;
    }
    void Rollback() override
    {
        inTransaction_ = false;
        Exec("ROLLBACK", {});
    }
    bool InTransaction() const override { return inTransaction_; }

    std::string NewAnswerName() { return "__answer_" + IntToStr(++answers_); }
    void Wrote() { ++*writes_; }
    using TRows = std::vector<std::vector<Variant>>;
    // Runs one statement to its end and gives back its rows, read out of
    // SQLite before any of our code looks at them.
    TRows Exec(const std::string &sql, const std::vector<Variant> &args)
    {
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(h_, sql.c_str(), -1, &s, nullptr);
        if (rc != SQLITE_OK)
            Fail(h_, rc, FileDetail());
        TRows rows;
        int cols = sqlite3_column_count(s);
        if (cols == 0 || !sqlite3_stmt_readonly(s))
            ++*writes_;
        for (size_t i = 0; i < args.size(); ++i)
            Bind(h_, s, static_cast<int>(i) + 1, args[i], ftUnknown);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            rows.emplace_back();
            for (int c = 0; c < cols; ++c)
                rows.back().push_back(Column(s, c, utf8_));
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            Fail(h_, rc, FileDetail());
        return rows;
    }

private:
    void CheckWritable() const
    {
        if (readOnly_)
            throw EDBEngineError(DBIERR_TABLEREADONLY, FileDetail());
    }

    sqlite3 *h_;
    bool readOnly_;
    bool inTransaction_ = false;
    bool utf8_ = true;
    int answers_ = 0;
    TWriteCount writes_ = std::make_shared<uint64_t>(0);
    TStatements stmts_ = std::make_shared<TStatementCache>(h_);
    std::map<std::string, TTableDesc> described_; // by name in capitals
    int64_t describedVersion_ = -1;
    uint64_t describedWrites_ = 0;
};

std::unique_ptr<TEngineCursor> SqliteStatement::Execute()
{
    rowsAffected_ = 0;
    if (!stmt_ && sql_.empty())
        return nullptr;
    if (!stmt_)
        throw EDBEngineError(DBIERR_SQLERROR, "The statement is not prepared");
    int cols = sqlite3_column_count(stmt_);
    if (cols == 0 || !sqlite3_stmt_readonly(stmt_)) {
        db_.Wrote();
        int rc;
        {
            TUse use(stmt_);
            BindValues(stmt_);
            while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                Fail(h_, rc, db_.FileDetail());
        }
        for (size_t i = 0; i < values_.size(); ++i)
            Bind(h_, stmt_, static_cast<int>(i) + 1, values_[i].first, values_[i].second);
        rowsAffected_ = sqlite3_changes(h_);
        return nullptr;
    }
    // An answer: its rows go into a temporary table, which the cursor walks
    // and drops when it closes. Column types come from the source columns,
    // else from the values of every row: a column of an expression is kept
    // untyped, so that each value stays as the statement made it.
    std::vector<TEngineFieldDesc> fields;
    std::vector<int> untyped;
    std::string defs;
    for (int c = 0; c < cols; ++c) {
        std::string name = sqlite3_column_name(stmt_, c);
        for (int n = 1; std::any_of(fields.begin(), fields.end(), [&](const TEngineFieldDesc &f) { return SameText(f.Name, name); }); ++n)
            name = std::string(sqlite3_column_name(stmt_, c)) + "_" + IntToStr(n);
        const char *decl = sqlite3_column_decltype(stmt_, c);
        TEngineFieldDesc f = DescFromDecl(name, decl ? decl : "", false);
        if (f.Type == ftAutoInc)
            f.Type = ftInteger;
        fields.push_back(f);
        if (!decl)
            untyped.push_back(c);
        defs += (c ? ", " : "") + Quote(name) + (decl ? " " + DeclFromDesc(f) : "");
    }
    std::string answer = db_.NewAnswerName();
    db_.Exec("CREATE TEMP TABLE " + Quote(answer) + " (" + defs + ")", {});
    sqlite3_stmt *fill = nullptr;
    int rc = sqlite3_prepare_v2(h_, ("INSERT INTO temp." + Quote(answer) + " " + sql_).c_str(), -1, &fill, nullptr);
    if (rc != SQLITE_OK) {
        db_.Exec("DROP TABLE temp." + Quote(answer), {});
        Fail(h_, rc, db_.FileDetail());
    }
    for (size_t i = 0; i < values_.size(); ++i)
        Bind(h_, fill, static_cast<int>(i) + 1, values_[i].first, values_[i].second);
    rc = sqlite3_step(fill);
    sqlite3_finalize(fill);
    if (rc != SQLITE_DONE) {
        db_.Exec("DROP TABLE temp." + Quote(answer), {});
        Fail(h_, rc, db_.FileDetail());
    }
    if (untyped.empty())
        return db_.OpenIn("temp", answer, true, true);
    // An untyped column holding numbers alone is a number field; one whose
    // rows mix numbers and texts is a string field.
    std::string kinds;
    for (int c : untyped)
        for (const char *kind : {"integer", "real", "text", "blob"})
            kinds += std::string(kinds.empty() ? "" : ", ") + "max(typeof(" + Quote(fields[c].Name) + ") = '" + kind + "')";
    TTableDesc desc = db_.Describe("temp", answer, true);
    const std::vector<Variant> held = db_.Exec("SELECT " + kinds + " FROM temp." + Quote(answer), {})[0];
    for (size_t i = 0; i < untyped.size(); ++i) {
        const bool integer = held[4 * i].AsInteger(), real = held[4 * i + 1].AsInteger(),
                   text = held[4 * i + 2].AsInteger(), blob = held[4 * i + 3].AsInteger();
        TEngineFieldDesc &f = desc.Fields[untyped[i]];
        f.Type = blob ? ftBlob : text || !(integer || real) ? ftString : real ? ftFloat : ftInteger;
        f.Size = f.Type == ftString ? 255 : 0;
        if (f.Type != ftString)
            std::erase(desc.Loose, untyped[i]);
    }
    return db_.Cursor("temp", desc, true, true);
}

} // namespace

std::unique_ptr<TEngineDatabase> TEngineDatabase::Open(const std::string &fileName, bool readOnly, bool create)
{
    std::string host = MapPath(fileName);
    struct stat st {};
    bool exists = stat(host.c_str(), &st) == 0;
    if (!exists && !create)
        throw EDBEngineError(DBIERR_NOSUCHFILE, "File: " + fileName);
    if (exists && S_ISDIR(st.st_mode))
        throw EDBEngineError(DBIERR_OPENFAILED, "File: " + fileName);
    if (exists && (st.st_mode & 0222) == 0)
        readOnly = true;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(host.c_str(), &h, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(h);
        Fail(nullptr, rc == SQLITE_CANTOPEN ? SQLITE_CANTOPEN : rc, "File: " + fileName);
    }
    sqlite3_busy_timeout(h, 100);
    sqlite3_extended_result_codes(h, 1);
    // Reading the schema proves the file is a database and that no other
    // program holds it locked.
    sqlite3_stmt *s = nullptr;
    rc = sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(h);
        Fail(nullptr, rc, "File: " + fileName);
    }
    return std::make_unique<SqliteDatabase>(fileName, h, readOnly);
}
