/*
 * Connects data-aware dataset components to a database engine layer and publishes their streamable
 * properties through class registrars. A single process-wide session keeps aliases and every
 * database object, and hands out reference-counted database connections by name; temporary ones it
 * creates itself are deleted when their last user lets go. A dataset opens by taking a database
 * reference from the session and asking its subclass for an engine cursor. It then builds field
 * definitions from the cursor's columns and copies engine rows into record buffers for browsing,
 * editing and posting. Tables add index switching, key lookups, ranges and master-detail filtering
 * over the same cursor, and queries bind ":name" parameters into prepared statements. Closing runs
 * the same path in reverse: unregister from the database, then release the session reference.
 */
#include "platform/db/dbtables.h"

#include "platform/classes/typinfo.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cstring>

// Runtime class descriptors, each naming its parent's descriptor so type checks can walk up the
// chain to TComponent or TDataSet.
const TMetaClass TSession::Class { "TSession", &TComponent::Class };
const TMetaClass TDatabase::Class { "TDatabase", &TComponent::Class };
const TMetaClass TBDEDataSet::Class { "TBDEDataSet", &TDataSet::Class };
const TMetaClass TDBDataSet::Class { "TDBDataSet", &TBDEDataSet::Class };
const TMetaClass TTable::Class { "TTable", &TDBDataSet::Class };
const TMetaClass TQuery::Class { "TQuery", &TDBDataSet::Class };
const TMetaClass TStoredProc::Class { "TStoredProc", &TDBDataSet::Class };

// clang-format off
namespace {

// Names used when streaming the TableType property; the Enum entry in the table registrar converts
// between these strings and TTableType values.
const TEnumNames TableTypeNames = {"ttDefault", "ttParadox", "ttDBase", "ttASCII"};

using PDb = TPublish<TDatabase>;
// Each entry pairs a streamed property name with its getter, setter and default value; Params is a
// string list reached through its getter alone.
const TClassRegistrar<TDatabase> databaseRegistrar({
    //            name              getter                       setter                         default
    PDb::String  ("AliasName",      &TDatabase::AliasName,       &TDatabase::SetAliasName,      ""),
    PDb::Boolean ("Connected",      &TDatabase::Connected,       &TDatabase::SetConnected,      false),
    PDb::String  ("DatabaseName",   &TDatabase::DatabaseName,    &TDatabase::SetDatabaseName,   ""),
    PDb::String  ("DriverName",     &TDatabase::DriverName,      &TDatabase::SetDriverName,     ""),
    PDb::Boolean ("KeepConnection", &TDatabase::KeepConnection,  &TDatabase::SetKeepConnection, true),
    PDb::Boolean ("LoginPrompt",    &TDatabase::LoginPrompt,     &TDatabase::SetLoginPrompt,    false),
    PDb::Strings ("Params",         &TDatabase::Params),
});

// Registers TBDEDataSet with no published properties of its own.
const TClassRegistrar<TBDEDataSet> bdeDataSetRegistrar({});

using PDs = TPublish<TDBDataSet>;
const TClassRegistrar<TDBDataSet> dbDataSetRegistrar({
    PDs::String  ("DatabaseName",   &TDBDataSet::DatabaseName,   &TDBDataSet::SetDatabaseName,  ""),
});

using PT = TPublish<TTable>;
const TClassRegistrar<TTable> tableRegistrar({
    PT::Boolean  ("Exclusive",      &TTable::Exclusive,          &TTable::SetExclusive,         false),
    PT::String   ("IndexFieldNames",&TTable::IndexFieldNames,    &TTable::SetIndexFieldNames,   ""),
    PT::String   ("IndexName",      &TTable::IndexName,          &TTable::SetIndexName,         ""),
    PT::String   ("MasterFields",   &TTable::MasterFields,       &TTable::SetMasterFields,      ""),
    PT::Component("MasterSource",   &TTable::MasterSource,       &TTable::SetMasterSource),
    PT::Boolean  ("ReadOnly",       &TTable::ReadOnly,           &TTable::SetReadOnly,          false),
    PT::String   ("TableName",      &TTable::TableName,          [](TTable *t, const std::string &n) { t->SetTableName(n); }, ""),
    PT::Enum     ("TableType",      TableTypeNames, &TTable::TableType, &TTable::SetTableType, ttDefault),
});

using PQ = TPublish<TQuery>;
const TClassRegistrar<TQuery> queryRegistrar({
    PQ::Strings  ("SQL",            &TQuery::SQL),
});

using PP = TPublish<TStoredProc>;
const TClassRegistrar<TStoredProc> storedProcRegistrar({
    PP::String   ("StoredProcName", &TStoredProc::StoredProcName, &TStoredProc::SetStoredProcName, ""),
});

} // namespace
// clang-format on

void CreateDatabaseFile(const std::string &fileName) { TEngineDatabase::Open(fileName, false, true); }

// ---- TSession -------------------------------------------------------------------

TSession::TSession(TComponent *owner)
    : TComponent(owner)
{
}

// The list is copied because deleting a temporary database runs its destructor, which erases it
// from databases_ and would break a loop over the live vector. Databases that survive that pass
// are then closed but not deleted.
TSession::~TSession()
{
    Destroying();
    std::vector<TDatabase *> dbs = databases_;
    for (TDatabase *db : dbs)
        if (db->temporary_)
            delete db;
    for (TDatabase *db : databases_)
        db->Close();
}

// Function-local static: built on first call and destroyed at program exit, so every caller and
// every TDatabase constructor share one session.
TSession *Session()
{
    static TSession session(nullptr);
    return &session;
}

// Argument order differs from the stored record: the entry is built as {name, driver, path}, so
// swapping arguments here would swap the alias's path and driver. An existing name raises an
// engine error instead of replacing the alias.
void TSession::AddStandardAlias(const std::string &name, const std::string &path, const std::string &driver)
{
    if (IsAlias(name))
        throw EDBEngineError(DBIERR_UNKNOWNDB, "Alias already exists: " + name);
    EngineAliases().push_back({name, driver, path});
}

void TSession::DeleteAlias(const std::string &name)
{
    // Removes every alias whose name matches without regard to case; an unknown name is not an
    // error.
    std::erase_if(EngineAliases(), [&name](const TEngineAlias &a) { return SameText(a.Name, name); });
}

bool TSession::IsAlias(const std::string &name) const { return FindEngineAlias(name) != nullptr; }

void TSession::GetAliasNames(TStrings &list) const
{
    list.Clear();
    for (const TEngineAlias &a : EngineAliases())
        list.Add(a.Name);
}

void TSession::GetAliasParams(const std::string &alias, TStrings &list) const
{
    // Only PATH entries of the alias's configuration section come back, each as "PATH=value"; the
    // list is emptied first, so an alias with no PATH entry yields an empty list.
    list.Clear();
    for (auto &[name, value] : OpenCfgInfoList("\\Databases\\" + alias + "\\db info"))
        if (SameText(name, "PATH"))
            list.Add("PATH=" + value);
}

std::string TSession::GetAliasDriverName(const std::string &alias) const
{
    const TEngineAlias *a = FindEngineAlias(alias);
    // An unknown alias raises an engine error rather than returning an empty driver.
    if (!a)
        throw EDBEngineError(DBIERR_UNKNOWNDB, "Alias: " + alias);
    return a->Driver;
}

TDatabase *TSession::FindDatabase(const std::string &name) const
{
    // Case-insensitive linear search returning the first match; temporary databases are included,
    // which lets later opens of the same name share one object.
    for (TDatabase *db : databases_)
        if (SameText(db->DatabaseName(), name))
            return db;
    return nullptr;
}

// Returns a connected database and takes one reference on it; each successful call must be paired
// with CloseDatabase. A name with no database object gets a temporary one owned by the session,
// and it is tied to an alias only when one has that name; otherwise FileName later resolves the
// name as a path or parameter.
TDatabase *TSession::OpenDatabase(const std::string &name)
{
    TDatabase *db = FindDatabase(name);
    if (!db) {
        db = new TDatabase(this);
        db->temporary_ = true;
        db->SetDatabaseName(name);
        if (IsAlias(name))
            db->SetAliasName(name);
    }
    try {
        db->Open();
    } catch (...) {
        // Only a temporary database nobody references is deleted on failure; a shared or permanent
        // one stays for its other users.
        if (db->temporary_ && db->refCount_ == 0)
            delete db;
        throw;
    }
    // The count rises only after Open succeeds, so a failed open never leaves a reference that
    // nobody will release.
    ++db->refCount_;
    return db;
}

// Drops one reference, never going below zero. At zero the connection ends unless both the session
// and the database want connections kept. Example: two tables share a temporary database, so the
// count goes 2 to 1 (kept), then 1 to 0 (deleted). Deleting also removes the database from the
// session list through its destructor.
void TSession::CloseDatabase(TDatabase *database)
{
    if (!database)
        return;
    if (database->refCount_ > 0)
        --database->refCount_;
    if (database->refCount_ == 0 && (!keepConnections_ || !database->keepConnection_)) {
        if (database->temporary_)
            delete database;
        else
            database->Close();
    }
}

void TSession::GetDatabaseNames(TStrings &list) const
{
    list.Clear();
    // Aliases come first; named databases follow only when they are permanent and not already
    // listed, so an alias and a database of the same name appear once.
    for (const TEngineAlias &a : EngineAliases())
        list.Add(a.Name);
    for (TDatabase *db : databases_)
        if (!db->temporary_ && list.IndexOf(db->DatabaseName()) < 0)
            list.Add(db->DatabaseName());
}

void TSession::GetTableNames(const std::string &databaseName, TStrings &list)
{
    // The reference taken here is released on both the success and the error path, so listing
    // tables leaves the reference count as it found it.
    TDatabase *db = OpenDatabase(databaseName);
    list.Clear();
    try {
        for (const std::string &n : db->Handle()->TableNames())
            list.Add(n);
    } catch (...) {
        CloseDatabase(db);
        throw;
    }
    CloseDatabase(db);
}

// ---- TDatabase ------------------------------------------------------------------

TDatabase::TDatabase(TComponent *owner)
    : TComponent(owner)
    , params_(std::make_unique<TStringList>())
{
    // Every database registers with the global session whatever its owner is; the destructor
    // unregisters it.
    Session()->databases_.push_back(this);
}

TDatabase::~TDatabase()
{
    Destroying();
    // The copy is needed because closing a dataset's cursor removes that dataset from dataSets_.
    // Errors are swallowed so destruction always goes on to drop the handle and unregister from
    // the session.
    for (TDataSet *ds : std::vector<TDataSet *>(dataSets_))
        try {
            ds->Close();
        } catch (...) {
        }
    handle_.reset();
    std::erase(Session()->databases_, this);
}

void TDatabase::CheckInactive() const
{
    // A database counts as open exactly when it holds an engine handle.
    if (handle_)
        DatabaseError("Cannot perform this operation on an open database");
}

void TDatabase::SetDatabaseName(const std::string &name)
{
    CheckInactive();
    databaseName_ = name;
}

void TDatabase::SetAliasName(const std::string &name)
{
    // AliasName and DriverName exclude each other: a non-empty alias clears the driver, while
    // clearing the alias leaves the driver as it was.
    CheckInactive();
    aliasName_ = name;
    if (!name.empty())
        driverName_.clear();
}

void TDatabase::SetDriverName(const std::string &name)
{
    CheckInactive();
    // A non-empty driver clears the alias; an empty driver leaves the alias as it was.
    driverName_ = name;
    if (!name.empty())
        aliasName_.clear();
}

void TDatabase::Loaded()
{
    TComponent::Loaded();
    // A Connected value read from a stream is applied only after loading ends, so DatabaseName,
    // AliasName and Params are all in place before the connection opens.
    if (streamedConnected_)
        SetConnected(true);
}

// Resolution order: an alias's configured PATH (an empty string when the alias has none), then a
// PATH entry in Params, then an engine alias named like DatabaseName, then DatabaseName itself if
// it contains '/', '\\', ':' or '.'. Example: "orders.db" with no matching alias is used as the
// path, while "Sales" with no alias raises an error.
std::string TDatabase::FileName() const
{
    if (!aliasName_.empty()) {
        for (auto &[name, value] : OpenCfgInfoList("\\Databases\\" + aliasName_ + "\\db info"))
            if (SameText(name, "PATH"))
                return value;
        return {};
    }
    std::string path = params_->Values("PATH");
    if (!path.empty())
        return path;
    if (const TEngineAlias *a = FindEngineAlias(databaseName_))
        return a->Path;
    if (databaseName_.find_first_of("/\\:.") != std::string::npos)
        return databaseName_;
    throw EDBEngineError(DBIERR_UNKNOWNDB, "Alias: " + databaseName_);
}

bool TDatabase::IsSQLBased() const
{
    std::string driver = driverName_;
    // DriverName decides unless an alias is set or no driver is given; then the engine alias named
    // by AliasName, or else by DatabaseName, supplies the driver.
    if (!aliasName_.empty() || driver.empty())
        if (const TEngineAlias *a = FindEngineAlias(aliasName_.empty() ? databaseName_ : aliasName_))
            driver = a->Driver;
    // A database is SQL-based when it has a driver other than "STANDARD" (compared without case);
    // no driver at all counts as not SQL-based.
    return !driver.empty() && !SameText(driver, "STANDARD");
}

void TDatabase::SetConnected(bool connected)
{
    // While the component streams in, the request is only remembered and Loaded applies it
    // afterwards.
    if (ComponentState().Contains(csLoading)) {
        streamedConnected_ = connected;
        return;
    }
    if (connected == Connected())
        return;
    if (connected) {
        if (databaseName_.empty())
            DatabaseError("Missing DatabaseName property");
        // Read-only mode is on only when the Params entry "READ ONLY" equals "TRUE" without regard
        // to case.
        bool readOnly = SameText(params_->Values("READ ONLY"), "TRUE");
        handle_ = TEngineDatabase::Open(FileName(), readOnly, false);
    } else {
        // Datasets are closed before the handle goes, and the list is copied because each close
        // removes its dataset from dataSets_.
        for (TDataSet *ds : std::vector<TDataSet *>(dataSets_))
            ds->Close();
        handle_.reset();
    }
}

void TDatabase::StartTransaction()
{
    if (!handle_)
        DatabaseError("Cannot perform this operation on a closed database");
    handle_->StartTransaction();
}

void TDatabase::Commit()
{
    if (!handle_ || !handle_->InTransaction())
        DatabaseError("No transaction is active");
    handle_->Commit();
}

void TDatabase::Rollback()
{
    // Both a closed database and one with no open transaction give the same error.
    if (!handle_ || !handle_->InTransaction())
        DatabaseError("No transaction is active");
    handle_->Rollback();
    // After a rollback, datasets that are browsing re-read their rows so they stop showing undone
    // changes; datasets in edit or insert mode are left alone.
    for (TDataSet *ds : dataSets_)
        if (ds->Active() && ds->State() == dsBrowse)
            ds->Refresh();
}

bool TDatabase::InTransaction() const { return handle_ && handle_->InTransaction(); }

// Opens the connection if needed, runs one SQL statement and returns its affected-row count; the
// statement is released when the function returns.
int64_t TDatabase::Execute(const std::string &sql)
{
    Open();
    std::unique_ptr<TEngineStatement> stmt = handle_->AllocStatement();
    stmt->Prepare(qryLangSQL, sql);
    stmt->Execute();
    return stmt->RowsAffected();
}

// ---- TBDEDataSet ----------------------------------------------------------------

TBDEDataSet::TBDEDataSet(TComponent *owner)
    : TDataSet(owner)
{
}

// Errors from closing are swallowed so the destructor always finishes.
TBDEDataSet::~TBDEDataSet()
{
    Destroying();
    try {
        Close();
    } catch (...) {
    }
}

// The cursor comes from the subclass's CreateHandle only when none exists yet, and a null result
// is turned into an error before the generic open runs.
void TBDEDataSet::OpenCursor(bool infoQuery)
{
    if (!cursor_)
        cursor_ = CreateHandle();
    if (!cursor_)
        DatabaseError("Error creating cursor handle");
    TDataSet::OpenCursor(infoQuery);
}

// The filter id belongs to the cursor being released, so it is zeroed together with it;
// SetFilterData would otherwise try to drop it from a later cursor.
void TBDEDataSet::DestroyHandle()
{
    filterHandle_ = 0;
    cursor_.reset();
}

void TBDEDataSet::InternalInitFieldDefs()
{
    FieldDefs().Clear();
    // Definitions are rebuilt from the engine's column list in column order; Precision goes onto
    // the entry just added, since Add takes no precision.
    for (const TEngineFieldDesc &f : cursor_->Fields()) {
        FieldDefs().Add(f.Name, f.Type, f.Size, f.Required);
        FieldDefs().Items(FieldDefs().Count() - 1).Precision = f.Precision;
    }
}

// Order matters: field definitions must exist before fields are created and bound, PrepareCursor
// (a subclass hook; TTable reads indexes and picks one there) needs the bound fields, and the
// filter goes on last because it needs the final cursor.
void TBDEDataSet::InternalOpen()
{
    InternalInitFieldDefs();
    CreateFields();
    BindFields(true);
    PrepareCursor();
    SetFilterData(Filtered(), OnFilterRecord);
}

void TBDEDataSet::InternalClose()
{
    // Only automatically created fields are deleted, last first; persistent fields survive a
    // close. The engine handle goes last, after fields no longer point at it.
    BindFields(false);
    if (DefaultFields())
        while (FieldCount() > 0)
            delete Fields(FieldCount() - 1);
    DestroyHandle();
}

void TBDEDataSet::InternalFirst() { cursor_->SetToBegin(); }
void TBDEDataSet::InternalLast() { cursor_->SetToEnd(); }

// A buffer of the wrong size is first reset to the dataset's slot layout. Only physical columns
// come from the row. Example: 3 physical columns and 5 slots means the first 3 values are moved
// and the other 2 slots are left for GetCalcFields. Edit flags and cached blobs are cleared
// because they described the previous row.
void TBDEDataSet::RowToBuffer(TEngineRow &row, TRecBuf &buffer)
{
    if (static_cast<int>(buffer.Values.size()) != SlotCount())
        InternalInitRecord(buffer);
    // The row's values are given up either way; a swap hands the buffer's
    // old storage back to the reader to fill again.
    if (SlotCount() == PhysicalCount() && row.Values.size() == buffer.Values.size())
        row.Values.swap(buffer.Values);
    else
        std::move(row.Values.begin(), row.Values.begin() + std::min<size_t>(row.Values.size(), PhysicalCount()),
            buffer.Values.begin());
    std::fill(buffer.Modified.begin(), buffer.Modified.end(), false);
    buffer.Blobs.clear();
    buffer.RowId = row.RowId;
    buffer.Flag = bfCurrent;
    GetCalcFields(buffer);
}

TGetResult TBDEDataSet::GetRecord(TRecBuf &buffer, TGetMode mode, bool doCheck)
{
    // One row's storage serves every read of a walk; a read from inside a
    // filter callback of a read has its own.
    TEngineRow nested;
    TEngineRow &row = FetchDepth() > 0 ? nested : fetched_;
    TGetResult r;
    {
        // The fetch guard's scope ends before RowToBuffer, so calculated fields see a fetch depth
        // of zero again.
        TFetching fetching(*this);
        switch (mode) {
        case gmNext: r = cursor_->GetNextRecord(row); break;
        case gmPrior: r = cursor_->GetPriorRecord(row); break;
        default: r = cursor_->GetRecord(row); break;
        }
    }
    // Only grError is raised, and only for forward or backward moves when the caller asks for
    // checks; other results such as end or start of data are returned to the caller.
    if (r == grOK)
        RowToBuffer(row, buffer);
    else if (r == grError && doCheck && mode != gmCurrent)
        throw EDBEngineError(DBIERR_NOCURRREC, "Table: " + cursor_->TableName());
    return r;
}

// Moves the cursor to a buffer's position: its row id for a current record, the ends for BOF and
// EOF markers; any other flag leaves the cursor where it is.
void TBDEDataSet::InternalSetToRecord(const TRecBuf &buffer)
{
    TFetching fetching(*this);
    switch (buffer.Flag) {
    case bfCurrent: cursor_->SetToRowId(buffer.RowId); break;
    case bfBOF: cursor_->SetToBegin(); break;
    case bfEOF: cursor_->SetToEnd(); break;
    default: break;
    }
}

// A bookmark is the row id's raw 8 bytes; any other size yields 0.
int64_t TBDEDataSet::BookmarkRowId(const TBookmark &bookmark)
{
    int64_t id = 0;
    if (bookmark.size() == sizeof id)
        memcpy(&id, bookmark.data(), sizeof id);
    return id;
}

void TBDEDataSet::InternalGotoBookmark(const TBookmark &bookmark)
{
    bool found;
    {
        TFetching fetching(*this);
        // The size check runs first so a malformed bookmark never reaches the cursor.
        found = bookmark.size() == sizeof(int64_t) && cursor_->SetToRowId(BookmarkRowId(bookmark));
    }
    // The position change is recorded even when the row is missing, since the failed seek may
    // still have moved the cursor.
    CursorPosChanged();
    if (!found)
        DatabaseError("Record not found");
}

// Checking a bookmark moves the cursor as a side effect, so the position change is recorded before
// returning.
bool TBDEDataSet::BookmarkValid(const TBookmark &bookmark)
{
    if (!cursor_ || bookmark.size() != sizeof(int64_t))
        return false;
    bool ok;
    {
        TFetching fetching(*this);
        ok = cursor_->SetToRowId(BookmarkRowId(bookmark));
    }
    CursorPosChanged();
    return ok;
}

int TBDEDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // Empty bookmarks or a closed dataset fall back to the base comparison; otherwise the engine
    // orders the two row ids.
    if (a.empty() || b.empty() || !cursor_)
        return TDataSet::CompareBookmarks(a, b);
    return cursor_->CompareRows(BookmarkRowId(a), BookmarkRowId(b));
}

void TBDEDataSet::InternalEdit()
{
    // Edit what the database holds now, not what the buffer read earlier.
    // The cursor stands elsewhere when the buffer's row is gone.
    TEngineRow row;
    if (cursor_->GetRecord(row) != grOK || row.RowId != ActiveBuffer()->RowId)
        throw EDBEngineError(DBIERR_KEYORRECDELETED, "Table: " + cursor_->TableName());
    RowToBuffer(row, *ActiveBuffer());
}

// Only physical columns are sent, each with a flag saying whether it was assigned. An assigned
// blob column takes its value from the buffer's blob cache, and a missing or empty cache entry
// becomes a null value. Insert stores the new row id and marks the buffer current; modify stores
// whatever row id the engine returns.
void TBDEDataSet::InternalPost()
{
    TRecBuf *b = ActiveBuffer();
    const int n = PhysicalCount();
    std::vector<Variant> values(b->Values.begin(), b->Values.begin() + n);
    std::vector<bool> assigned(b->Modified.begin(), b->Modified.begin() + n);
    for (int i = 0; i < n; ++i)
        if (IsBlobType(FieldDefs().Items(i).DataType) && assigned[i]) {
            auto it = b->Blobs.find(i);
            values[i] = it == b->Blobs.end() || it->second.empty() ? Variant() : Variant(it->second);
        }
    if (State() == dsInsert) {
        b->RowId = cursor_->InsertRecord(values, assigned);
        b->Flag = bfCurrent;
    } else
        b->RowId = cursor_->ModifyRecord(b->RowId, values, assigned);
}

void TBDEDataSet::InternalDelete() { cursor_->DeleteRecord(ActiveBuffer()->RowId); }
void TBDEDataSet::InternalRefresh() { cursor_->Refresh(); }

// A dataset without a cursor cannot be modified.
bool TBDEDataSet::GetCanModify() const { return cursor_ && !cursor_->ReadOnly(); }

void TBDEDataSet::CheckCanModify() const
{
    // The engine's read-only state is checked before the generic checks, so such a table reports
    // the table-specific error.
    if (cursor_ && cursor_->ReadOnly())
        throw EDBEngineError(DBIERR_TABLEREADONLY, "Table: " + cursor_->TableName());
    TDataSet::CheckCanModify();
}

std::string TBDEDataSet::ReadBlobData(TField *field, const TRecBuf &buffer)
{
    // Field numbers start at 1 for engine columns; a field with number 0 or less has no stored
    // blob and reads as empty.
    if (!cursor_ || field->FieldNo() <= 0)
        return {};
    return cursor_->ReadBlob(buffer.RowId, field->FieldNo() - 1);
}

int TBDEDataSet::RecordCount()
{
    CheckActive();
    return static_cast<int>(cursor_->RecordCount());
}

bool TBDEDataSet::CountAhead(int rows)
{
    // With no cursor this answers true without counting.
    return !cursor_ || cursor_->CountAhead(rows);
}

int TBDEDataSet::RecNo()
{
    CheckActive();
    // -1 while inserting or when there are no rows; otherwise the cursor is first synced to the
    // active record so the sequence number is the active record's.
    if (State() == dsInsert || IsEmpty())
        return -1;
    UpdateCursorPos();
    return static_cast<int>(cursor_->SeqNo());
}

void TBDEDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    // Record numbers below 1 are ignored; a number that cannot be reached puts the cursor back on
    // the current record.
    if (recNo >= 1)
        SeekCursor([&](TEngineCursor &cursor) { return cursor.SetToSeqNo(recNo); }, TSeekMiss::Back);
}

// Moves the cursor with the given seek and repositions the dataset. Miss policies: Stay returns
// false at once, without a resync and without the after-scroll event, though the before-scroll
// event has already fired; Back syncs the cursor to the active record and resyncs there; any other
// value resyncs centered wherever the seek left the cursor.
bool TBDEDataSet::SeekCursor(const std::function<bool(TEngineCursor &cursor)> &seek, TSeekMiss miss)
{
    CheckBrowseMode();
    DoBeforeScroll();
    bool found;
    {
        TFetching fetching(*this);
        found = seek(*cursor_);
    }
    CursorPosChanged();
    if (found)
        Resync(TResyncMode({rmExact, rmCenter}));
    else if (miss == TSeekMiss::Stay)
        return false;
    else if (miss == TSeekMiss::Back) {
        UpdateCursorPos();
        Resync({});
    } else
        Resync(TResyncMode({rmCenter}));
    DoAfterScroll();
    return found;
}

// Record numbers are treated as sequential only when no engine filter is active.
bool TBDEDataSet::IsSequenced() { return cursor_ && !cursor_->HasActiveFilters(); }

// Engine filter callback: clientData is the dataset passed to AddFilter. The row is copied because
// RowToBuffer takes values out of the row it is given. Returns 1 to keep the row and 0 to drop it.
int TBDEDataSet::FilterCallback(void *clientData, const TEngineRow &row)
{
    auto *ds = static_cast<TBDEDataSet *>(clientData);
    TRecBuf buffer;
    ds->InternalInitRecord(buffer);
    TEngineRow copy = row;
    ds->RowToBuffer(copy, buffer);
    return ds->FilterRow(buffer) ? 1 : 0;
}

// Runs an action with an engine row exposed as the filter buffer, built the same way the filter
// callback builds it.
void TBDEDataSet::WithEngineRow(const TEngineRow &row, const std::function<void()> &action)
{
    TRecBuf buffer;
    InternalInitRecord(buffer);
    TEngineRow copy = row;
    RowToBuffer(copy, buffer);
    WithFilterBuffer(buffer, action);
}

void TBDEDataSet::SetFilterData(bool filtered, const TFilterRecordEvent &handler)
{
    if (!cursor_)
        return;
    // Any previous filter is dropped first, so toggling Filtered or changing the handler never
    // leaves two filters on the cursor.
    if (filterHandle_) {
        cursor_->DropFilter(filterHandle_);
        filterHandle_ = 0;
    }
    // A filter is installed only when filtering is on and a handler exists.
    if (filtered && handler) {
        filterHandle_ = cursor_->AddFilter(this, 1, false, nullptr, 0, &FilterCallback);
        cursor_->ActivateFilter(filterHandle_);
    }
}

// ---- TDBDataSet -----------------------------------------------------------------

TDBDataSet::TDBDataSet(TComponent *owner)
    : TBDEDataSet(owner)
{
}

TDBDataSet::~TDBDataSet()
{
    Destroying();
    try {
        Close();
    } catch (...) {
    }
}

// Setting the same name is a no-op even while active; a real change needs an inactive dataset.
void TDBDataSet::SetDatabaseName(const std::string &name)
{
    if (databaseName_ == name)
        return;
    CheckInactive();
    databaseName_ = name;
}

// Takes at most one session reference per open and registers the dataset, so closing or destroying
// the database also closes this dataset.
void TDBDataSet::OpenDatabase()
{
    if (!database_) {
        database_ = Session()->OpenDatabase(databaseName_);
        database_->dataSets_.push_back(this);
    }
}

void TDBDataSet::OpenCursor(bool infoQuery)
{
    // The database reference is taken before the cursor, since CreateHandle reaches the engine
    // through it.
    OpenDatabase();
    try {
        TBDEDataSet::OpenCursor(infoQuery);
    } catch (...) {
        // A failed open releases the database reference taken above before the error moves on.
        TDBDataSet::CloseCursor();
        throw;
    }
}

void TDBDataSet::CloseCursor()
{
    TBDEDataSet::CloseCursor();
    DestroyHandle();
    if (database_) {
        // The dataset unregisters before releasing, because CloseDatabase may delete a temporary
        // database whose destructor would otherwise close this dataset again; database_ is cleared
        // first for the same reason.
        std::erase(database_->dataSets_, this);
        TDatabase *db = database_;
        database_ = nullptr;
        Session()->CloseDatabase(db);
    }
}

void TDBDataSet::CheckCanModify() const
{
    // A read-only database file is checked before the table-level checks, so it reports the
    // file-specific error.
    if (database_ && database_->Handle() && database_->Handle()->ReadOnly())
        throw EDBEngineError(DBIERR_TABLEREADONLY, "File: " + database_->Handle()->FileName());
    TBDEDataSet::CheckCanModify();
}

// ---- TIndexDefs -----------------------------------------------------------------

void TIndexDefs::Add(const std::string &name, const std::string &fields, TIndexOptions options)
{
    // Appends without checking names, so a duplicate name is stored and lookups find the earlier
    // entry.
    defs_.push_back({name, fields, options});
}

int TIndexDefs::IndexOf(const std::string &name) const
{
    // Case-insensitive; returns the first match or -1.
    for (size_t i = 0; i < defs_.size(); ++i)
        if (SameText(defs_[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const TIndexDef *TIndexDefs::Find(const std::string &name) const
{
    int i = IndexOf(name);
    return i < 0 ? nullptr : &defs_[i];
}

// ---- TTable ---------------------------------------------------------------------

namespace {

// Follows the master dataset's current record.
class TMasterDataLink : public TDataLink
{
public:
    explicit TMasterDataLink(std::function<void()> changed) : changed_(std::move(changed)) {}

protected:
    void ActiveChanged() override { changed_(); }
    // A null field means the whole record changed; single-field changes count only while the
    // master is browsing, so edits in progress do not move the detail until posted.
    void RecordChanged(TField *field) override
    {
        if (!field || (DataSet() && DataSet()->State() == dsBrowse))
            changed_();
    }
    // Does nothing, so the master leaving edit mode triggers no action in the detail.
    void CheckBrowseMode() override {}

private:
    std::function<void()> changed_;
};

// Splits a ';'-separated list, trimming each name and dropping empty ones. Example: "A; ;B;" gives
// {"A", "B"}, and "" gives an empty list.
std::vector<std::string> SplitFields(const std::string &names)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t semi = names.find(';', start);
        std::string n = Trim(names.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (!n.empty())
            out.push_back(n);
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    return out;
}

// Indices of the three key buffers; kiCount sizes the per-buffer arrays in Impl.
enum { kiLookup, kiRangeStart, kiRangeEnd, kiCount };

} // namespace

struct TTable::Impl {
    // The master link calls back into MasterChanged, so the table must outlive the link; the
    // destructor detaches it.
    explicit Impl(TTable *t) : master([t] { t->MasterChanged(); }) {}
    TMasterDataLink master;
    TRecBuf keys[kiCount];
    bool keyExclusive[kiCount] = {};
    int keyFieldCount[kiCount] = {};
    bool keySet[kiCount] = {}; // a range side that was given
    int editing = kiLookup; // the key buffer of dsSetKey
    TRecBuf saved; // the key before EditKey, for Cancel
    std::vector<Variant> lastMasterKey;
    bool haveMasterKey = false;
};

TTable::TTable(TComponent *owner)
    : TDBDataSet(owner)
    , d(std::make_unique<Impl>(this))
{
}

TTable::~TTable()
{
    Destroying();
    try {
        Close();
    } catch (...) {
    }
    // The master link is detached after Close so no callback reaches a table being destroyed.
    d->master.SetDataSource(nullptr);
}

// A new name makes the old index list meaningless, so it is emptied and marked stale.
void TTable::SetTableName(const std::string &name)
{
    if (tableName_ == name)
        return;
    CheckInactive();
    tableName_ = name;
    indexDefs_.Clear();
    indexDefs_.SetUpdated(false);
}

void TTable::SetReadOnly(bool readOnly)
{
    CheckInactive();
    readOnly_ = readOnly;
}

// The table's own ReadOnly setting and the cursor's writability must both allow changes.
bool TTable::GetCanModify() const { return !readOnly_ && TDBDataSet::GetCanModify(); }

std::unique_ptr<TEngineCursor> TTable::CreateHandle()
{
    // An empty TableName is an error before any engine call.
    if (tableName_.empty())
        DatabaseError("Missing TableName property");
    return DBHandle()->OpenTable(tableName_, readOnly_);
}

// Index definitions are rebuilt from the open cursor, with fields joined by ';' in the form
// SplitFields reads back. Key buffers are reset to the new record layout, the chosen index is
// applied, and the stored master key is forgotten so MasterChanged applies a range even if the
// master's values are unchanged.
void TTable::PrepareCursor()
{
    indexDefs_.Clear();
    for (const TEngineIndexDesc &ix : cursor_->Indexes()) {
        TIndexOptions o;
        if (ix.Primary)
            o.Include(ixPrimary);
        if (ix.Unique)
            o.Include(ixUnique);
        if (ix.Descending)
            o.Include(ixDescending);
        if (ix.CaseInsensitive)
            o.Include(ixCaseInsensitive);
        std::string fields;
        for (const std::string &f : ix.Fields)
            fields += (fields.empty() ? "" : ";") + f;
        indexDefs_.Add(ix.Name, fields, o);
    }
    indexDefs_.SetUpdated(true);
    for (TRecBuf &k : d->keys)
        InternalInitRecord(k);
    SwitchIndex();
    d->haveMasterKey = false;
    if (d->master.Active())
        MasterChanged();
}

void TTable::InternalClose()
{
    TDBDataSet::InternalClose();
    // Range sides are forgotten on close, so a reopened table starts unranged.
    for (bool &s : d->keySet)
        s = false;
}

// Precedence: IndexFieldNames, then IndexName; with neither, an empty IndexName selects the
// default order unless MasterFields is set.
void TTable::SwitchIndex()
{
    if (!cursor_)
        return;
    if (!indexFieldNames_.empty())
        cursor_->SwitchToFields(SplitFields(indexFieldNames_), false, false);
    else if (!indexName_.empty() || masterFields_.empty())
        cursor_->SwitchToIndex(indexName_);
    else {
        // A detail without an index of its own walks its fields named like
        // the master's.
        cursor_->SwitchToFields(SplitFields(masterFields_), false, false);
    }
}

// An open table already has its definitions from PrepareCursor. A closed one opens the database,
// reads index descriptions from a temporary read-only cursor, frees that cursor, then releases the
// database reference.
void TTable::UpdateIndexDefs()
{
    if (cursor_)
        return;
    OpenDatabase();
    std::unique_ptr<TEngineCursor> c = DBHandle()->OpenTable(tableName_, true);
    indexDefs_.Clear();
    for (const TEngineIndexDesc &ix : c->Indexes()) {
        TIndexOptions o;
        if (ix.Primary)
            o.Include(ixPrimary);
        if (ix.Unique)
            o.Include(ixUnique);
        if (ix.Descending)
            o.Include(ixDescending);
        if (ix.CaseInsensitive)
            o.Include(ixCaseInsensitive);
        std::string fields;
        for (const std::string &f : ix.Fields)
            fields += (fields.empty() ? "" : ";") + f;
        indexDefs_.Add(ix.Name, fields, o);
    }
    indexDefs_.SetUpdated(true);
    c.reset();
    TDBDataSet::CloseCursor();
}

// Choosing an index clears IndexFieldNames; a same-name call still acts when field names were in
// use. On failure the old name is put back and switched to before rethrowing, and on success the
// table moves to its first record.
void TTable::SetIndexName(const std::string &name)
{
    if (indexName_ == name && indexFieldNames_.empty())
        return;
    if (Active())
        CheckBrowseMode();
    std::string old = indexName_;
    indexName_ = name;
    indexFieldNames_.clear();
    if (Active()) {
        try {
            SwitchIndex();
        } catch (...) {
            indexName_ = old;
            SwitchIndex();
            throw;
        }
        First();
    }
}

// Non-empty field names clear IndexName; clearing field names leaves IndexName as it is. Failure
// restores the old names and their index before rethrowing.
void TTable::SetIndexFieldNames(const std::string &names)
{
    if (indexFieldNames_ == names)
        return;
    if (Active())
        CheckBrowseMode();
    std::string old = indexFieldNames_;
    indexFieldNames_ = names;
    if (!names.empty())
        indexName_.clear();
    if (Active()) {
        try {
            SwitchIndex();
        } catch (...) {
            indexFieldNames_ = old;
            SwitchIndex();
            throw;
        }
        First();
    }
}

// An open table asks the cursor; a closed one counts the named fields, or those of the named index
// definition, and an unknown index counts 0.
int TTable::IndexFieldCount() const
{
    if (cursor_)
        return static_cast<int>(cursor_->KeyFields().size());
    if (!indexFieldNames_.empty())
        return static_cast<int>(SplitFields(indexFieldNames_).size());
    const TIndexDef *ix = indexDefs_.Find(indexName_);
    return ix ? static_cast<int>(SplitFields(ix->Fields).size()) : 0;
}

// Maps a key position to the engine column it names, then to the dataset field of that name.
TField *TTable::IndexFields(int index) const
{
    if (!cursor_ || index < 0 || index >= IndexFieldCount())
        DatabaseError("Field index out of range");
    const std::string &name = cursor_->Fields()[cursor_->KeyFields()[index]].Name;
    return FieldByName(name);
}

void TTable::GetIndexNames(TStrings &list)
{
    // Definitions are reloaded first, and unnamed indexes are left out of the list.
    UpdateIndexDefs();
    list.Clear();
    for (int i = 0; i < indexDefs_.Count(); ++i)
        if (!indexDefs_.Items(i).Name.empty())
            list.Add(indexDefs_.Items(i).Name);
}

namespace {

TEngineIndexDesc ToEngineIndex(const std::string &name, const std::string &fields, TIndexOptions options)
{
    TEngineIndexDesc ix;
    ix.Name = name;
    ix.Fields = SplitFields(fields);
    ix.Primary = options.Contains(ixPrimary);
    // A primary index is always marked unique.
    ix.Unique = options.Contains(ixUnique) || ix.Primary;
    ix.Descending = options.Contains(ixDescending);
    ix.CaseInsensitive = options.Contains(ixCaseInsensitive);
    return ix;
}

} // namespace

// When the table is closed, the database reference taken above is released again; when it is open,
// OpenDatabase takes no new one and the reference stays. The stored definitions are marked stale
// either way.
void TTable::AddIndex(const std::string &name, const std::string &fields, TIndexOptions options)
{
    OpenDatabase();
    DBHandle()->AddIndex(tableName_, ToEngineIndex(name, fields, options));
    if (!Active())
        TDBDataSet::CloseCursor();
    indexDefs_.SetUpdated(false);
}

void TTable::DeleteIndex(const std::string &name)
{
    OpenDatabase();
    DBHandle()->DeleteIndex(tableName_, name);
    if (!Active())
        TDBDataSet::CloseCursor();
    indexDefs_.SetUpdated(false);
}

bool TTable::Exists()
{
    // An open table exists by definition; otherwise the database is opened just for the check and
    // released.
    if (Active())
        return true;
    OpenDatabase();
    bool exists = DBHandle()->TableExists(tableName_);
    TDBDataSet::CloseCursor();
    return exists;
}

// Builds the table from FieldDefs and the stored index definitions; the temporary database
// reference is released on both the success and the error path.
void TTable::CreateTable()
{
    CheckInactive();
    OpenDatabase();
    try {
        std::vector<TEngineIndexDesc> indexes;
        for (int i = 0; i < indexDefs_.Count(); ++i) {
            const TIndexDef &ix = indexDefs_.Items(i);
            indexes.push_back(ToEngineIndex(ix.Name, ix.Fields, ix.Options));
        }
        DBHandle()->CreateTable(tableName_, FieldDefs().ToEngine(), indexes);
    } catch (...) {
        TDBDataSet::CloseCursor();
        throw;
    }
    TDBDataSet::CloseCursor();
}

void TTable::DeleteTable()
{
    CheckInactive();
    OpenDatabase();
    try {
        DBHandle()->DeleteTable(tableName_);
    } catch (...) {
        TDBDataSet::CloseCursor();
        throw;
    }
    TDBDataSet::CloseCursor();
}

void TTable::EmptyTable()
{
    // An open table is emptied in place and re-read; a closed one opens the database only for the
    // call.
    if (Active()) {
        CheckBrowseMode();
        DBHandle()->EmptyTable(tableName_);
        Refresh();
        return;
    }
    OpenDatabase();
    try {
        DBHandle()->EmptyTable(tableName_);
    } catch (...) {
        TDBDataSet::CloseCursor();
        throw;
    }
    TDBDataSet::CloseCursor();
}

// ---- Keys and ranges ----------------------------------------------------------------

TRecBuf *TTable::KeyBuffer() const { return &d->keys[d->editing]; }

// Selects which key buffer the field editors and key accessors act on, saving its contents so a
// cancel can restore them. Clearing resets values, exclusivity and field count but leaves the
// side's given flag.
void TTable::StartKeyEdit(int which, bool clear)
{
    CheckBrowseMode();
    d->editing = which;
    d->saved = d->keys[which];
    if (clear) {
        InternalInitRecord(d->keys[which]);
        d->keyExclusive[which] = false;
        d->keyFieldCount[which] = 0;
    }
    SetState(dsSetKey);
    DataEvent(deDataSetChange, 0);
}

void TTable::PostKeyBuffer(bool commit)
{
    // Posting marks the side as given for ApplyRange; cancelling restores the saved contents.
    if (commit)
        d->keySet[d->editing] = true;
    else
        d->keys[d->editing] = d->saved;
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

// Set variants start from an empty key; Edit variants keep the previous values.
void TTable::SetKey() { StartKeyEdit(kiLookup, true); }
void TTable::EditKey() { StartKeyEdit(kiLookup, false); }
void TTable::SetRangeStart() { StartKeyEdit(kiRangeStart, true); }
void TTable::SetRangeEnd() { StartKeyEdit(kiRangeEnd, true); }
void TTable::EditRangeStart() { StartKeyEdit(kiRangeStart, false); }
void TTable::EditRangeEnd() { StartKeyEdit(kiRangeEnd, false); }

// These act on the buffer chosen by the last key-edit call.
bool TTable::KeyExclusive() const { return d->keyExclusive[d->editing]; }
void TTable::SetKeyExclusive(bool exclusive) { d->keyExclusive[d->editing] = exclusive; }
int TTable::KeyFieldCount() const { return d->keyFieldCount[d->editing]; }
void TTable::SetKeyFieldCount(int count) { d->keyFieldCount[d->editing] = count; }

// The key of one buffer over the index fields: as many fields as asked, else
// up to the last one given a value.
std::vector<Variant> TTable::KeyValues(int which) const
{
    const TRecBuf &k = d->keys[which];
    const std::vector<int> &keyFields = cursor_->KeyFields();
    std::vector<Variant> values;
    int last = -1;
    for (size_t i = 0; i < keyFields.size(); ++i) {
        values.push_back(k.Values.at(keyFields[i]));
        if (k.Modified.at(keyFields[i]))
            last = static_cast<int>(i);
    }
    // Example: index fields (A, B, C) with only A and B given, so last is 1 and 2 values are used;
    // a field count of 5 is capped at 3. With nothing given and no count, the key is empty.
    int n = d->keyFieldCount[which] > 0 ? std::min<int>(d->keyFieldCount[which], static_cast<int>(values.size())) : last + 1;
    values.resize(n);
    return values;
}

bool TTable::GotoKey() { return GotoKeyValues(KeyValues(kiLookup)); }

bool TTable::GotoKeyValues(const std::vector<Variant> &key)
{
    // Exact-match seek; a table without an active index raises an error first.
    CheckBrowseMode();
    if (cursor_->KeyFields().empty())
        DatabaseError("No index currently active");
    return SeekCursor([&](TEngineCursor &cursor) { return cursor.SetToKey(key, keySEARCHEQ, false); });
}

void TTable::GotoNearest()
{
    CheckBrowseMode();
    if (cursor_->KeyFields().empty())
        DatabaseError("No index currently active");
    const std::vector<Variant> key = KeyValues(kiLookup);
    // Exclusive keys seek the first greater key, otherwise the first equal or greater; a miss
    // still repositions where the seek stopped.
    const TKeySearch search = d->keyExclusive[kiLookup] ? keySEARCHGT : keySEARCHGEQ;
    SeekCursor([&](TEngineCursor &cursor) { return cursor.SetToKey(key, search, false); }, TSeekMiss::Where);
}

// Values fill index fields in order, and more values than index fields fail in IndexFields,
// cancelling the key edit. The field count is set to the number of values so every one takes part,
// including nulls. Example: FindKey({5}) on index (A, B) seeks on A = 5 alone.
bool TTable::FindKey(const std::vector<Variant> &keyValues)
{
    CheckBrowseMode();
    SetKey();
    try {
        for (size_t i = 0; i < keyValues.size(); ++i)
            IndexFields(static_cast<int>(i))->SetValue(keyValues[i]);
    } catch (...) {
        Cancel();
        throw;
    }
    d->keyFieldCount[kiLookup] = static_cast<int>(keyValues.size());
    Post();
    return GotoKey();
}

void TTable::FindNearest(const std::vector<Variant> &keyValues)
{
    CheckBrowseMode();
    SetKey();
    try {
        for (size_t i = 0; i < keyValues.size(); ++i)
            IndexFields(static_cast<int>(i))->SetValue(keyValues[i]);
    } catch (...) {
        Cancel();
        throw;
    }
    d->keyFieldCount[kiLookup] = static_cast<int>(keyValues.size());
    Post();
    GotoNearest();
}

void TTable::ApplyRange()
{
    CheckBrowseMode();
    // A side that was never posted passes an empty key; each side's inclusivity is the inverse of
    // its exclusive flag.
    std::vector<Variant> low = d->keySet[kiRangeStart] ? KeyValues(kiRangeStart) : std::vector<Variant>();
    std::vector<Variant> high = d->keySet[kiRangeEnd] ? KeyValues(kiRangeEnd) : std::vector<Variant>();
    cursor_->SetRange(low, !d->keyExclusive[kiRangeStart], high, !d->keyExclusive[kiRangeEnd]);
    First();
}

void TTable::CancelRange()
{
    CheckBrowseMode();
    // Only the given flags are cleared; the buffers keep their values for later Edit calls.
    d->keySet[kiRangeStart] = d->keySet[kiRangeEnd] = false;
    cursor_->ResetRange();
    First();
}

// Fills and posts both sides in turn, then applies them; a failure while filling cancels that
// side's edit and rethrows. The field count goes to the side just started because d->editing
// points at it.
void TTable::SetRange(const std::vector<Variant> &startValues, const std::vector<Variant> &endValues)
{
    auto fill = [this](const std::vector<Variant> &values) {
        try {
            for (size_t i = 0; i < values.size(); ++i)
                IndexFields(static_cast<int>(i))->SetValue(values[i]);
        } catch (...) {
            Cancel();
            throw;
        }
        d->keyFieldCount[d->editing] = static_cast<int>(values.size());
        Post();
    };
    SetRangeStart();
    fill(startValues);
    SetRangeEnd();
    fill(endValues);
    ApplyRange();
}

// ---- Master and detail ----------------------------------------------------------------

TDataSource *TTable::MasterSource() const { return d->master.DataSource(); }

void TTable::SetMasterSource(TDataSource *source)
{
    // Only a table naming itself as master is rejected.
    if (source && (source->DataSet() == this))
        DatabaseError("Circular datalinks are not allowed");
    if (Active())
        CheckBrowseMode();
    d->master.SetDataSource(source);
    // Asking for free notification lets Notification detach the link if the source is destroyed
    // first.
    if (source)
        source->FreeNotification(this);
    // Removing the master from an open table lifts its range and returns to the first record.
    if (Active() && !source) {
        cursor_->ResetRange();
        First();
    }
}

void TTable::SetMasterFields(const std::string &fields)
{
    masterFields_ = fields;
    // Forgetting the last key forces the next MasterChanged to apply a range even if the master's
    // values are the same.
    d->haveMasterKey = false;
    if (Active())
        MasterChanged();
}

void TTable::Notification(TComponent *component, TOperation operation)
{
    TDBDataSet::Notification(component, operation);
    if (operation == opRemove && component == d->master.DataSource())
        d->master.SetDataSource(nullptr);
}

// Ranges the detail to rows whose key equals the master's MasterFields values. An inactive master
// gives an empty key, which lifts the range. Example: master CustNo = 5 gives SetRange({5}, true,
// {5}, true). A repeated key is skipped. While the cursor is still being prepared the range is set
// without moving to the first record.
void TTable::MasterChanged()
{
    if (!cursor_ || masterFields_.empty() || !d->master.DataSource())
        return;
    TDataSet *master = d->master.DataSet();
    std::vector<Variant> key;
    if (master && master->Active())
        for (TField *f : master->GetFieldList(masterFields_))
            key.push_back(f->Value());
    if (d->haveMasterKey && key == d->lastMasterKey)
        return;
    if (Active())
        CheckBrowseMode();
    d->lastMasterKey = key;
    d->haveMasterKey = true;
    if (key.empty())
        cursor_->ResetRange();
    else
        cursor_->SetRange(key, true, key, true);
    if (Active())
        First();
}

// ---- TQuery -----------------------------------------------------------------------------

TQuery::TQuery(TComponent *owner)
    : TDBDataSet(owner)
    , sql_(std::make_unique<TStringList>())
{
    // Any change to the SQL text closes an open query, so the next open prepares the new text.
    sql_->OnChange = TNotifyEvent([this](TObject *) {
        if (Active())
            Close();
    });
}

TQuery::~TQuery()
{
    Destroying();
    try {
        Close();
    } catch (...) {
    }
}

void TQuery::SetSQL(const TStrings *sql) { sql_->Assign(*sql); }

// Names are re-parsed only when the SQL text changed. Example: "where a = :id and b = 'x:y' and
// c::int" yields just "id"; the quoted colon and the double colon are skipped. A colon not
// followed by letters, digits or underscores names nothing.
TParams &TQuery::Params()
{
    std::string text = sql_->Text();
    if (text != parsedText_) {
        // ":name" outside quoted texts; "::" is a colon.
        std::vector<std::string> names;
        char quote = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"')
                quote = c;
            else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':')
                ++i;
            else if (c == ':') {
                size_t j = i + 1;
                while (j < text.size() && (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                    ++j;
                if (j > i + 1)
                    names.push_back(text.substr(i + 1, j - i - 1));
                i = j - 1;
            }
        }
        params_.AssignNames(names);
        parsedText_ = text;
    }
    return params_;
}

// Takes a database reference, prepares the current text and binds each parameter by name with its
// value and type; the caller owns the statement.
std::unique_ptr<TEngineStatement> TQuery::PrepareStatement()
{
    OpenDatabase();
    std::unique_ptr<TEngineStatement> stmt = DBHandle()->AllocStatement();
    stmt->Prepare(qryLangSQL, sql_->Text());
    TParams &params = Params();
    for (int i = 0; i < params.Count(); ++i)
        stmt->SetParam(params.Items(i).Name(), params.Items(i).Value(), params.Items(i).DataType());
    return stmt;
}

std::unique_ptr<TEngineCursor> TQuery::CreateHandle()
{
    std::unique_ptr<TEngineStatement> stmt = PrepareStatement();
    std::unique_ptr<TEngineCursor> cursor = stmt->Execute();
    // The affected-row count is recorded before a missing cursor is reported as an error.
    rowsAffected_ = stmt->RowsAffected();
    if (!cursor)
        DatabaseError("Error creating cursor handle");
    return cursor;
}

// Runs the statement without opening the dataset and records the affected rows; the database
// reference taken to prepare it is released on both paths.
void TQuery::ExecSQL()
{
    CheckInactive();
    try {
        std::unique_ptr<TEngineStatement> stmt = PrepareStatement();
        stmt->Execute();
        rowsAffected_ = stmt->RowsAffected();
    } catch (...) {
        TDBDataSet::CloseCursor();
        throw;
    }
    TDBDataSet::CloseCursor();
}

// ---- TStoredProc --------------------------------------------------------------------------

TStoredProc::TStoredProc(TComponent *owner)
    : TDBDataSet(owner)
{
}

void TStoredProc::Prepare()
{
    throw EDBEngineError(DBIERR_NOTSUPPORTED, "Stored procedure: " + procName_);
}

void TStoredProc::ExecProc() { Prepare(); }

std::unique_ptr<TEngineCursor> TStoredProc::CreateHandle()
{
    Prepare();
    return nullptr;
}
