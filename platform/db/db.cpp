/*
 * Implements a record-set framework in which TDataSet keeps a sliding window of record buffers
 * filled from a cursor that descendants supply through the Internal* and GetRecord hooks, and
 * tracks a state such as browse, edit, insert or set-key. Every change in the dataset is raised as
 * a DataEvent, which is passed to each attached TDataSource; the source forwards it to its
 * TDataLinks and fires its own events. Each link keeps a smaller window (firstRecord_,
 * bufferCount_) inside the dataset's buffers, and the dataset's window is sized to the largest
 * window any link asks for. TFieldDataLink binds one field to a control through callbacks.
 * TFieldDefs and TParams hold named entries, matched case-insensitively.
 */
#include "platform/db/db.h"

#include "platform/classes/typinfo.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Each metaclass names its class and points to TComponent's metaclass as its parent.
const TMetaClass TDataSet::Class { "TDataSet", &TComponent::Class };
const TMetaClass TDataSource::Class { "TDataSource", &TComponent::Class };

// clang-format off
namespace {

using PD = TPublish<TDataSet>;
// Lists the dataset's published properties: Boolean ones with getter, setter and default value,
// and events given by member pointer alone.
const TClassRegistrar<TDataSet> dataSetRegistrar({
    //            name              getter                     setter                        default
    PD::Boolean  ("Active",         &TDataSet::Active,         &TDataSet::SetActive,         false),
    PD::Boolean  ("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields, true),
    PD::Boolean  ("Filtered",       &TDataSet::Filtered,       &TDataSet::SetFiltered,       false),
    PD::Event    ("BeforeOpen",     &TDataSet::BeforeOpen),
    PD::Event    ("AfterOpen",      &TDataSet::AfterOpen),
    PD::Event    ("BeforeClose",    &TDataSet::BeforeClose),
    PD::Event    ("AfterClose",     &TDataSet::AfterClose),
    PD::Event    ("BeforeInsert",   &TDataSet::BeforeInsert),
    PD::Event    ("AfterInsert",    &TDataSet::AfterInsert),
    PD::Event    ("BeforeEdit",     &TDataSet::BeforeEdit),
    PD::Event    ("AfterEdit",      &TDataSet::AfterEdit),
    PD::Event    ("BeforePost",     &TDataSet::BeforePost),
    PD::Event    ("AfterPost",      &TDataSet::AfterPost),
    PD::Event    ("BeforeCancel",   &TDataSet::BeforeCancel),
    PD::Event    ("AfterCancel",    &TDataSet::AfterCancel),
    PD::Event    ("BeforeDelete",   &TDataSet::BeforeDelete),
    PD::Event    ("AfterDelete",    &TDataSet::AfterDelete),
    PD::Event    ("BeforeScroll",   &TDataSet::BeforeScroll),
    PD::Event    ("AfterScroll",    &TDataSet::AfterScroll),
    PD::Event    ("OnCalcFields",   &TDataSet::OnCalcFields),
    PD::Event    ("OnFilterRecord", &TDataSet::OnFilterRecord),
    PD::Event    ("OnNewRecord",    &TDataSet::OnNewRecord),
});

using PS = TPublish<TDataSource>;
// DataSet is published as a component reference, so streaming can link a source to a dataset by
// name.
const TClassRegistrar<TDataSource> dataSourceRegistrar({
    PS::Boolean  ("AutoEdit",       &TDataSource::AutoEdit,    &TDataSource::SetAutoEdit,    true),
    PS::Component("DataSet",        &TDataSource::DataSet,     &TDataSource::SetDataSet),
    PS::Boolean  ("Enabled",        &TDataSource::Enabled,     &TDataSource::SetEnabled,     true),
    PS::Event    ("OnStateChange",  &TDataSource::OnStateChange),
    PS::Event    ("OnDataChange",   &TDataSource::OnDataChange),
    PS::Event    ("OnUpdateData",   &TDataSource::OnUpdateData),
});

} // namespace
// clang-format on

void DatabaseError(const std::string &message) { throw EDatabaseError(message); }

// ---- TFieldDefs -----------------------------------------------------------------

void TFieldDefs::Add(const std::string &name, TFieldType type, int size, bool required)
{
    // The duplicate check goes through IndexOf and so ignores case: adding "ID" and then "id"
    // throws.
    if (IndexOf(name) >= 0)
        DatabaseError(Format("Duplicate field name '%s'", name));
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    // FieldNo is one-based: the first definition gets 1 and the third gets 3. BindFields turns it
    // into the buffer slot FieldNo - 1.
    d.FieldNo = Count() + 1;
    defs_.push_back(d);
}

// Linear, case-insensitive scan that returns the first match, or -1 when none matches.
int TFieldDefs::IndexOf(const std::string &name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (SameText(defs_[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

// The pointer refers into defs_, so a later Add that grows the vector can leave it dangling.
const TFieldDef *TFieldDefs::Find(const std::string &name) const
{
    int i = IndexOf(name);
    return i < 0 ? nullptr : &defs_[i];
}

// FieldNo is not copied; each descriptor's position in the vector stands for it.
std::vector<TEngineFieldDesc> TFieldDefs::ToEngine() const
{
    std::vector<TEngineFieldDesc> out;
    for (const TFieldDef &d : defs_) {
        TEngineFieldDesc f;
        f.Name = d.Name;
        f.Type = d.DataType;
        f.Size = d.Size;
        f.Precision = d.Precision;
        f.Required = d.Required;
        out.push_back(f);
    }
    return out;
}

// ---- TDataSet -------------------------------------------------------------------

TDataSet::TDataSet(TComponent *owner)
    : TComponent(owner)
{
}

// Closes the cursor and then unhooks every source and field, so none of them is left pointing at
// the freed dataset.
TDataSet::~TDataSet()
{
    Destroying();
    try {
        if (Active())
            CloseInternal();
    } catch (...) {
        // A destructor has nobody to tell; the cursor is gone either way.
    }
    // Setting each source to inactive passes deUpdateState on to its links, so they go inactive
    // too.
    for (TDataSource *source : dataSources_) {
        source->dataSet_ = nullptr;
        source->SetState(dsInactive);
    }
    dataSources_.clear();
    for (TField *f : fields_)
        f->dataSet_ = nullptr;
    fields_.clear();
}

// While the component is being streamed, the value is only stored, and Loaded applies it once
// every property has been read. Setting the current value again does nothing.
void TDataSet::SetActive(bool active)
{
    if (ComponentState().Contains(csLoading)) {
        streamedActive_ = active;
        return;
    }
    if (active == Active())
        return;
    if (active)
        OpenInternal();
    else
        CloseInternal();
}

// The base Loaded runs first, so the dataset opens only after the rest of the component has
// finished loading.
void TDataSet::Loaded()
{
    TComponent::Loaded();
    if (streamedActive_)
        SetActive(true);
}

// Open order: BeforeOpen, open the cursor, build the buffers, fetch the first window, notify the
// links, then AfterOpen and AfterScroll.
void TDataSet::OpenInternal()
{
    DoBeforeOpen();
    try {
        OpenCursor(false);
    } catch (...) {
        // Cleanup after a failed open swallows its own error, so the caller sees the original
        // exception.
        try {
            CloseCursor();
        } catch (...) {
        }
        throw;
    }
    if (!IsCursorOpen())
        return; // a descendant found nothing to open (a query that gives no answer)
    ClearBuffers();
    // The window is sized to the largest buffer count of any link on any source. For example, a
    // link wanting 10 rows and another wanting 1 give 10.
    int wanted = 1;
    for (TDataSource *source : dataSources_)
        for (TDataLink *link : source->links_)
            if (link)
                wanted = std::max(wanted, link->bufferCount_);
    buffers_.clear();
    // Setting bufferCount_ to zero keeps SetBufferCount from returning early when wanted equals
    // the old count. With an old count of zero, SetBufferCount also skips its own fetch, because
    // the fetch happens just below.
    bufferCount_ = 0;
    SetState(dsBrowse);
    // SetBufferCount does nothing while buffers_ is empty. This buffer sits at index recordCount_
    // and is the one every fetch writes into.
    buffers_.push_back(std::make_unique<TRecBuf>()); // the spare one
    InternalInitRecord(*buffers_[0]);
    SetBufferCount(wanted);
    InternalFirst();
    GetNextRecords();
    bof_ = true;
    // bof_ is always true right after opening, and eof_ is true only when the first fetch found no
    // rows.
    eof_ = recordCount_ == 0;
    DataEvent(deDataSetChange, 0);
    ApplyPendingResync();
    DoAfterOpen();
    // AfterScroll fires only when there is a current record.
    if (!IsEmpty())
        DoAfterScroll();
}

// Links get deCheckBrowseMode so controls can hand over what was typed, but the record is neither
// posted nor cancelled here. The state goes inactive before the cursor closes, so links drop out
// first.
void TDataSet::CloseInternal()
{
    DoBeforeClose();
    if (state_ == dsEdit || state_ == dsInsert || state_ == dsSetKey)
        DataEvent(deCheckBrowseMode, 0);
    SetState(dsInactive);
    CloseCursor();
    buffers_.clear();
    bufferCount_ = 0;
    ClearBuffers();
    DoAfterClose();
}

// An info query only reads field definitions. It does not open the cursor through InternalOpen.
void TDataSet::OpenCursor(bool infoQuery)
{
    if (infoQuery) {
        InternalInitFieldDefs();
        return;
    }
    InternalOpen();
}

void TDataSet::CloseCursor()
{
    if (IsCursorOpen())
        InternalClose();
}

// When the cursor is closed, it is opened in info mode just long enough to read the definitions,
// and it is closed again whether or not that succeeds.
void TDataSet::InitFieldDefs()
{
    if (IsCursorOpen())
        InternalInitFieldDefs();
    else {
        try {
            OpenCursor(true);
        } catch (...) {
            CloseCursor();
            throw;
        }
        CloseCursor();
    }
}

// Default fields are made only when no persistent fields exist, and defaultFields_ records which
// case happened. Each definition becomes a field of the class DefaultFieldClass gives for its
// type, copies the definition's name, size, required flag and type, and is attached to this
// dataset.
void TDataSet::CreateFields()
{
    defaultFields_ = fields_.empty();
    if (!defaultFields_)
        return;
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef &d = fieldDefs_.Items(i);
        TField *f = static_cast<TField *>(::CreateComponent(DefaultFieldClass(d.DataType), this));
        f->fieldName_ = d.Name;
        f->size_ = d.Size;
        f->required_ = d.Required;
        f->dataType_ = d.DataType;
        if (auto *bcd = dynamic_cast<TBCDField *>(f))
            bcd->SetPrecision(d.Precision);
        f->SetDataSet(this);
    }
}

// Binding gives each data field the slot of its definition and gives every other field kind a slot
// after the physical ones, in field order. For example, with 4 definitions and fields A(data),
// C(calc), B(data), L(lookup), C gets slot 4, L gets slot 5, and slotCount_ becomes 6. Unbinding
// sets fieldNo_ to 0 and slot_ to -1.
void TDataSet::BindFields(bool binding)
{
    physicalCount_ = fieldDefs_.Count();
    int extra = 0;
    for (TField *f : fields_) {
        if (!binding) {
            f->fieldNo_ = 0;
            f->slot_ = -1;
            continue;
        }
        if (f->fieldKind_ == fkData) {
            const TFieldDef *d = fieldDefs_.Find(f->fieldName_);
            if (!d)
                DatabaseError(Format("%s: Field '%s' not found", Name(), f->fieldName_));
            f->fieldNo_ = d->FieldNo;
            f->slot_ = d->FieldNo - 1;
            f->dataType_ = d->DataType;
            // A size already set on the field is kept; only a size of zero takes the definition's
            // size.
            if (f->size_ == 0)
                f->size_ = d->Size;
        } else {
            f->fieldNo_ = 0;
            f->slot_ = physicalCount_ + extra++;
        }
    }
    slotCount_ = physicalCount_ + extra;
}

void TDataSet::AddField(TField *field)
{
    // Appends without checking for duplicates. RemoveField erases every occurrence of the field.
    fields_.push_back(field);
}

void TDataSet::RemoveField(TField *field)
{
    std::erase(fields_, field);
}

TField *TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        DatabaseError("Field index out of range");
    return fields_[index];
}

// Case-insensitive; returns the first field with that name, or nullptr.
TField *TDataSet::FindField(const std::string &name) const
{
    for (TField *f : fields_)
        if (SameText(f->FieldName(), name))
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const std::string &name) const
{
    TField *f = FindField(name);
    if (!f)
        DatabaseError(Name().empty() ? Format("Field '%s' not found", name) : Format("%s: Field '%s' not found", Name(), name));
    return f;
}

std::vector<std::string> TDataSet::GetFieldNames() const
{
    std::vector<std::string> names;
    for (TField *f : fields_)
        names.push_back(f->FieldName());
    return names;
}

// Splits on semicolons, trims each part and skips empty parts, so "A; ;B;" gives A and B. An
// unknown name throws through FieldByName. For "A;", start reaches the string's length, the empty
// tail is skipped, and npos ends the loop.
std::vector<TField *> TDataSet::GetFieldList(const std::string &names) const
{
    std::vector<TField *> list;
    size_t start = 0;
    while (start <= names.size()) {
        size_t semi = names.find(';', start);
        std::string n = Trim(names.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (!n.empty())
            list.push_back(FieldByName(n));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    return list;
}

// Reports only the fields owned by root, so streaming writes the fields that belong to that owner.
void TDataSet::GetChildren(const TGetChildProc &proc, TComponent *root) const
{
    for (TField *f : fields_)
        if (f->Owner() == root)
            proc(f);
}

// When a component is removed, any field that uses it as its lookup dataset lets go of it.
void TDataSet::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove)
        for (TField *f : fields_)
            if (f->lookupDataSet_ == component)
                f->lookupDataSet_ = nullptr;
}

// Every real change of state clears modified_ before telling the sources. Setting the same state
// again sends nothing.
void TDataSet::SetState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset");
}

// In calc and filter states the fields read and write the temporary buffer set by GetCalcFields or
// WithFilterBuffer. Otherwise they use the window's active record, which is nullptr when the
// window is empty.
TRecBuf *TDataSet::ActiveBuffer() const
{
    switch (state_) {
    case dsInactive: return nullptr;
    case dsCalcFields:
    case dsFilter: return tempBuffer_;
    case dsSetKey: return KeyBuffer();
    default: return recordCount_ > 0 ? buffers_[activeRecord_].get() : nullptr;
    }
}

// ---- The record window --------------------------------------------------------

void TDataSet::ClearBuffers()
{
    // currentRecord_ == -1 means it is not known which buffer the engine cursor stands on.
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = eof_ = true;
}

// The window holds one record at index 0, which is both the active record and where the cursor
// stands.
void TDataSet::ActivateBuffers()
{
    recordCount_ = 1;
    currentRecord_ = 0;
    activeRecord_ = 0;
    bof_ = eof_ = false;
}

// Rotates so the buffer at from ends up at to, and the buffers between shift one place toward
// from. For [a,b,c,d], MoveBuffer(0,3) gives [b,c,d,a] and MoveBuffer(3,0) gives [d,a,b,c].
void TDataSet::MoveBuffer(int from, int to)
{
    if (from == to)
        return;
    if (from < to)
        std::rotate(buffers_.begin() + from, buffers_.begin() + from + 1, buffers_.begin() + to + 1);
    else
        std::rotate(buffers_.begin() + to, buffers_.begin() + from, buffers_.begin() + from + 1);
}

void TDataSet::SetCurrentRecord(int index)
{
    // A filter callback that asks for the cursor runs inside a fetch: the
    // engine keeps its own place there, and the buffers stay as they are.
    if (fetchDepth_ > 0)
        return;
    // The engine is repositioned only when the cached index differs, so repeated fetches from the
    // same buffer cost nothing.
    if (currentRecord_ != index) {
        InternalSetToRecord(*buffers_[index]);
        currentRecord_ = index;
    }
}

void TDataSet::UpdateCursorPos()
{
    // Puts the engine cursor on the active record before an operation that acts at the cursor.
    if (recordCount_ > 0)
        SetCurrentRecord(activeRecord_);
}

// Fetches after the last buffered record into the spare buffer, buffers_[recordCount_]. When the
// row being inserted is both last and active, it reads the current row instead of the next one.
bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        SetCurrentRecord(recordCount_ - 1);
        if (state_ == dsInsert && currentRecord_ == activeRecord_ && buffers_[activeRecord_]->Flag == bfCurrent)
            mode = gmCurrent;
    }
    bool ok = GetRecord(*buffers_[recordCount_], mode, true) == grOK;
    if (ok) {
        // If the window is full, the oldest record moves to the end, so the new one becomes last
        // and the old front becomes the spare. For example, with 3 buffers holding r1 r2 r3,
        // fetching r4 leaves r2 r3 r4. activeRecord_ is not changed; callers adjust it.
        if (recordCount_ == 0)
            ActivateBuffers();
        else if (recordCount_ < bufferCount_)
            ++recordCount_;
        else
            MoveBuffer(0, recordCount_);
        currentRecord_ = recordCount_ - 1;
    } else
        CursorPosChanged();
    return ok;
}

bool TDataSet::GetPriorRecord()
{
    if (recordCount_ > 0)
        SetCurrentRecord(0);
    // The fetched record goes to the front. If there is room, activeRecord_ moves up one so it
    // keeps pointing at the same record. If the window is full, the last record falls into the
    // spare slot and activeRecord_ is left for the caller to set.
    bool ok = GetRecord(*buffers_[recordCount_], gmPrior, true) == grOK;
    if (ok) {
        if (recordCount_ == 0)
            ActivateBuffers();
        else {
            MoveBuffer(recordCount_, 0);
            if (recordCount_ < bufferCount_) {
                ++recordCount_;
                ++activeRecord_;
            }
        }
        currentRecord_ = 0;
    } else
        CursorPosChanged();
    return ok;
}

int TDataSet::GetNextRecords()
{
    int n = 0;
    // Fills the window until it is full or a fetch fails, and returns how many records were
    // fetched.
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++n;
    return n;
}

// The count is at least 1, and nothing happens while the dataset has no buffers.
void TDataSet::SetBufferCount(int count)
{
    count = std::max(count, 1);
    if (count == bufferCount_ || buffers_.empty())
        return;
    if (count < bufferCount_ && recordCount_ > 0) {
        // Drop records from the front until the active one fits.
        int delta = std::max(0, activeRecord_ - (count - 1));
        for (int i = 0; i < delta; ++i)
            MoveBuffer(0, bufferCount_);
        // Example: with 10 buffers, activeRecord_ 7 and a new count of 3, delta is 5. Five front
        // buffers rotate to the back, the active record moves to index 2, and the record count is
        // trimmed to 3. Each link's firstRecord_ shifts by the same delta.
        activeRecord_ -= delta;
        recordCount_ -= delta;
        currentRecord_ = currentRecord_ >= delta ? currentRecord_ - delta : -1;
        if (recordCount_ > count) {
            if (currentRecord_ >= count)
                currentRecord_ = -1;
            recordCount_ = count;
        }
        for (TDataSource *source : dataSources_)
            for (TDataLink *link : source->links_)
                if (link)
                    link->firstRecord_ = std::max(0, link->firstRecord_ - delta);
    }
    // Keeps exactly count + 1 buffers, the window plus the spare. Surplus buffers are freed by the
    // resize.
    while (static_cast<int>(buffers_.size()) < count + 1)
        buffers_.push_back(std::make_unique<TRecBuf>());
    buffers_.resize(count + 1);
    // Buffers built before the slot count changed are reinitialised, so every buffer has one value
    // per slot.
    for (auto &b : buffers_)
        if (static_cast<int>(b->Values.size()) != slotCount_)
            InternalInitRecord(*b);
    int old = bufferCount_;
    bufferCount_ = count;
    // Only growth in browse mode from a nonzero count fetches at once: first forward, then
    // backward if the end of the data left room.
    if (old > 0 && count > old && state_ == dsBrowse) {
        if (GetNextRecords() + GetPriorRecords() > 0)
            DataEvent(deDataSetChange, 0);
    }
}

void TDataSet::InternalInitRecord(TRecBuf &buffer)
{
    // Makes one null, unmodified value per slot, data and calculated slots alike, and marks the
    // buffer as an existing record.
    buffer.Values.assign(slotCount_, Variant());
    buffer.Modified.assign(slotCount_, false);
    buffer.Blobs.clear();
    buffer.RowId = 0;
    buffer.Flag = bfCurrent;
}

TBookmark TDataSet::BookmarkOf(const TRecBuf &buffer) const
{
    // The bookmark holds the raw bytes of the buffer's RowId.
    TBookmark b(sizeof(int64_t), '\0');
    memcpy(b.data(), &buffer.RowId, sizeof(int64_t));
    return b;
}

// ---- Navigation ---------------------------------------------------------------

void TDataSet::First()
{
    // Any pending edit is resolved first. The window is then cleared and refilled from the first
    // record, with bof_ set.
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        // Links are told to redraw even when the fetch fails, so they never show a half-built
        // window.
        bof_ = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    bof_ = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    ApplyPendingResync();
}

// Mirrors First from the end: fetches backward from the last record and sets eof_.
void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    ApplyPendingResync();
}

// Returns the signed number of rows moved. Nothing happens for a distance of zero, or when moving
// forward at eof or backward at bof.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        // Both flags are cleared, so only the edge that is actually reached gets set again.
        bof_ = eof_ = false;
        int scroll = 0;
        UpdateCursorPos();
        try {
            // Inside the window only activeRecord_ moves. At the edge, a fetch into a full window
            // counts as one row of scroll. Example: 3 buffers, 3 records, active 2, MoveBy(2)
            // fetches twice, scroll becomes 2, and the call returns 2.
            while (distance > 0 && moved < distance) {
                if (activeRecord_ < recordCount_ - 1)
                    ++activeRecord_;
                else {
                    bool full = recordCount_ == bufferCount_;
                    if (!GetNextRecord()) {
                        eof_ = true;
                        break;
                    }
                    if (full)
                        ++scroll;
                    else
                        activeRecord_ = recordCount_ - 1;
                }
                ++moved;
            }
            while (distance < 0 && moved < -distance) {
                if (activeRecord_ > 0)
                    --activeRecord_;
                else {
                    bool full = recordCount_ == bufferCount_;
                    if (!GetPriorRecord()) {
                        bof_ = true;
                        break;
                    }
                    // A backward fetch into a full window shifts the contents down, so scroll
                    // counts negatively and the new record is active at index 0.
                    if (full)
                        --scroll;
                    activeRecord_ = 0;
                }
                ++moved;
            }
        } catch (...) {
            // Links learn how far the window scrolled even when a fetch fails partway.
            DataEvent(deDataSetScroll, scroll);
            throw;
        }
        DataEvent(deDataSetScroll, scroll);
        DoAfterScroll();
        ApplyPendingResync();
    }
    return distance < 0 ? -moved : moved;
}

void TDataSet::Resync(TResyncMode mode)
{
    if (fetchDepth_ > 0) {
        // Asked from inside a filter callback: done once the fetch is over.
        resyncPending_ = true;
        return;
    }
    // With rmExact the record at the cursor must still exist, or the call throws. Otherwise the
    // current, then the next, then the prior record is tried, and if none exists the window is
    // emptied.
    resyncPending_ = false;
    TRecBuf &spare = *buffers_[recordCount_];
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, false) != grOK)
            DatabaseError("Record not found");
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK
        && GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // rmCenter asks for (bufferCount_ - 1) / 2 records before the found one, so 10 buffers give 4.
    // Otherwise it asks for activeRecord_ of them, so the record keeps its row on screen.
    int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    // The found record moves from the spare slot to the front and becomes the only record in the
    // window. Each prior fetch then raises activeRecord_, so it keeps pointing at that record.
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
    ApplyPendingResync();
}

void TDataSet::ApplyPendingResync()
{
    // A deferred resync runs only once no fetch is in progress and the dataset is browsing.
    if (!resyncPending_ || fetchDepth_ > 0 || state_ != dsBrowse)
        return;
    UpdateCursorPos();
    Resync({});
}

// The engine is positioned on the active record before reloading, so the resync rebuilds the
// window around that record.
void TDataSet::Refresh()
{
    CheckBrowseMode();
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
}

// The base class counts only the rows held in the window, does not know record numbers, and
// ignores SetRecNo.
int TDataSet::RecordCount() { return recordCount_; }
bool TDataSet::CountAhead(int) { return true; }
int TDataSet::RecNo() { return -1; }
void TDataSet::SetRecNo(int) {}
bool TDataSet::IsSequenced() { return false; }

TBookmark TDataSet::GetBookmark()
{
    // Returns an empty bookmark when the dataset is closed, the window is empty or a record is
    // being inserted. It is also empty when the active buffer is not an existing record, such as
    // one flagged bfInserted.
    if (!Active() || recordCount_ == 0 || state_ == dsInsert)
        return {};
    const TRecBuf &b = *buffers_[activeRecord_];
    return b.Flag == bfCurrent ? BookmarkOf(b) : TBookmark();
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    // An empty bookmark is ignored. Otherwise the target must exist (rmExact), and it is centred
    // in the window.
    if (bookmark.empty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    Resync(TResyncMode({rmExact, rmCenter}));
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark &) { return false; }
int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    // An empty bookmark sorts before a non-empty one, and two empty bookmarks are equal. Others
    // are compared with the type's own == and < operators.
    if (a.empty() || b.empty())
        return a.empty() && b.empty() ? 0 : a.empty() ? -1 : 1;
    return a == b ? 0 : a < b ? -1 : 1;
}

namespace {

// Null matches only null. Text comparison is used for string and memo fields or a text key;
// partial keys match on prefix, so "Smithson" matches "smi" with both options set. Any other pair
// is compared as floating-point numbers, so 3 matches 3.0.
bool MatchesKey(const TField *field, const Variant &value, const Variant &key, TLocateOptions options)
{
    if (value.IsNull() || key.IsNull())
        return value.IsNull() && key.IsNull();
    if (field->DataType() == ftString || field->DataType() == ftMemo || key.Kind() == Variant::vkText) {
        std::string a = value.AsString(), b = key.AsString();
        if (options.Contains(loCaseInsensitive))
            a = AnsiUpperCase(a), b = AnsiUpperCase(b);
        if (options.Contains(loPartialKey))
            return a.compare(0, b.size(), b) == 0;
        return a == b;
    }
    return value.AsFloat() == key.AsFloat();
}

} // namespace

// Every key field must match. The first matching record is left current; when nothing matches, the
// dataset goes back to where it started, if that position had a bookmark. Controls are disabled so
// the scan does not redraw them.
bool TDataSet::Locate(const std::string &keyFields, const std::vector<Variant> &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    std::vector<TField *> fields = GetFieldList(keyFields);
    if (fields.size() != keyValues.size())
        DatabaseError("Locate: the number of fields and values differ");
    TBookmark start = GetBookmark();
    DisableControls();
    bool found = false;
    try {
        // Scan the buffers first: what the window shows costs nothing.
        First();
        while (!Eof()) {
            bool all = true;
            for (size_t i = 0; i < fields.size() && all; ++i)
                all = MatchesKey(fields[i], fields[i]->Value(), keyValues[i], options);
            if (all) {
                found = true;
                break;
            }
            Next();
        }
        if (!found && !start.empty())
            GotoBookmark(start);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return found;
}

// Returns the result field's value for the first match, or a null Variant. Locate is called
// without options, so matching is exact and case-sensitive. The dataset returns to the starting
// record if it moved.
Variant TDataSet::Lookup(
    const std::string &keyFields, const std::vector<Variant> &keyValues, const std::string &resultField)
{
    CheckActive();
    TField *result = FieldByName(resultField);
    TBookmark start = GetBookmark();
    Variant value;
    DisableControls();
    try {
        if (Locate(keyFields, keyValues, {}))
            value = result->Value();
        if (!start.empty() && GetBookmark() != start)
            GotoBookmark(start);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return value;
}

// ---- Editing ------------------------------------------------------------------

void TDataSet::Edit()
{
    // Editing an empty dataset starts an insert instead. Calling Edit while already editing or
    // inserting does nothing.
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    CheckActive();
    CheckCanModify();
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    DoBeforeEdit();
    UpdateCursorPos();
    try {
        InternalEdit();
    } catch (const EDBEngineError &e) {
        // If the engine reports the record deleted, the window is rebuilt around a surviving
        // neighbour before the error is passed on.
        if (e.ErrorCode() == DBIERR_KEYORRECDELETED)
            ShowWhatTheFileHolds();
        throw;
    }
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

// Insert rotates the spare buffer into the active position and pushes the following records down
// one place. In a full window the last record drops into the spare slot. The new row is flagged
// bfBOF when the window was empty and bfInserted otherwise.
void TDataSet::DoInsertAppend(bool append)
{
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
    if (!append) {
        UpdateCursorPos();
        MoveBuffer(recordCount_, activeRecord_);
        TRecBuf &b = *buffers_[activeRecord_];
        InternalInitRecord(b);
        b.Flag = recordCount_ == 0 ? bfBOF : bfInserted;
        if (recordCount_ < bufferCount_)
            ++recordCount_;
        // Example: for [a,b,c] plus the spare s with 4 buffers, active 1 and the cursor on b, the
        // window becomes [a,s,b,c] and the cursor index becomes 2, still on b. If the cursor was
        // elsewhere, its index becomes unknown (-1).
        currentRecord_ = currentRecord_ == activeRecord_ && activeRecord_ + 1 < recordCount_ ? activeRecord_ + 1 : -1;
        InternalInsert();
    } else {
        // Append starts an empty window, puts the new row at index 0 flagged bfEOF, and then
        // fetches earlier records behind it, so the new row ends up last.
        ClearBuffers();
        TRecBuf &b = *buffers_[0];
        InternalInitRecord(b);
        b.Flag = bfEOF;
        recordCount_ = 1;
        InternalInsert();
        GetPriorRecords();
    }
    bof_ = eof_ = false;
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values set only by OnNewRecord do not count as edits, so CheckBrowseMode cancels such a row
    // instead of posting it.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() { DoInsertAppend(false); }
void TDataSet::Append() { DoInsertAppend(true); }

void TDataSet::CheckRequiredFields()
{
    // The first required, writable data field that is null and not auto-increment gets focus, and
    // the call then throws.
    for (TField *f : fields_)
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()
            && f->DataType() != ftAutoInc) {
            f->FocusControl();
            DatabaseError(Format("Field '%s' must have a value", f->DisplayName()));
        }
}

void TDataSet::FreeFieldBuffers()
{
    if (TRecBuf *b = ActiveBuffer())
        b->Blobs.clear();
}

// deUpdateRecord asks every link to write what its control holds into the fields.
void TDataSet::UpdateRecord()
{
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError("Dataset not in edit or insert mode");
    DataEvent(deUpdateRecord, 0);
}

// The base version ignores whether the key is being kept or discarded, and simply returns to
// browse.
void TDataSet::PostKeyBuffer(bool) { SetState(dsBrowse); }

// Order: pull in control values, let links check, run BeforePost, check required fields, put the
// engine on the active record, then post. On success the window is resynced, so the row appears
// where the engine now places it.
void TDataSet::Post()
{
    UpdateRecord();
    if (state_ == dsSetKey) {
        PostKeyBuffer(true);
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckRequiredFields();
    UpdateCursorPos();
    try {
        InternalPost();
    } catch (const EDBEngineError &e) {
        // The record went while it was edited: there is nothing left to
        // post it to.
        if (state_ == dsEdit && e.ErrorCode() == DBIERR_KEYORRECDELETED) {
            FreeFieldBuffers();
            SetState(dsBrowse);
            ShowWhatTheFileHolds();
        }
        throw;
    }
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

// After the active record was found gone (another program deleted it): the
// window is read again around the nearest of its records still there.
void TDataSet::ShowWhatTheFileHolds()
{
    // Buffers after the active one are tried first, then those before it. The first existing
    // record whose row still reads back with the same RowId becomes the anchor for the resync.
    InternalRefresh();
    TRecBuf &spare = *buffers_[recordCount_];
    bool found = false;
    auto tryAt = [&](int i) {
        const TRecBuf &b = *buffers_[i];
        // Inserted, BOF and EOF buffers hold no engine row to return to.
        if (found || b.Flag != bfCurrent)
            return;
        CursorPosChanged();
        InternalSetToRecord(b);
        found = GetRecord(spare, gmCurrent, false) == grOK && spare.RowId == b.RowId;
    };
    for (int i = activeRecord_ + 1; i < recordCount_; ++i)
        tryAt(i);
    for (int i = activeRecord_ - 1; i >= 0; --i)
        tryAt(i);
    // Else the cursor reads on from where the record was.
    CursorPosChanged();
    if (!found)
        InternalSetToRecord(*buffers_[activeRecord_]);
    Resync({});
}

// A key being set is discarded. An insert has nothing for the engine to undo, so InternalCancel
// runs only for an edit, and the resync drops the inserted buffer.
void TDataSet::Cancel()
{
    if (state_ == dsSetKey) {
        PostKeyBuffer(false);
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    UpdateCursorPos();
    if (state_ == dsEdit)
        InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting while inserting or setting a key cancels that instead. An empty dataset throws.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError("Cannot perform this operation on an empty dataset");
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

// After control values are pulled in, an edit that changed something is posted and an unchanged
// one is cancelled. A key being set is posted.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey: Post(); break;
    default: break;
    }
}

// Nulls every writable data field and marks it modified. Calculated and lookup fields are left
// alone.
void TDataSet::ClearFields()
{
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError("Dataset not in edit or insert mode");
    TRecBuf *b = ActiveBuffer();
    for (TField *f : fields_)
        if (f->FieldKind() == fkData && !f->ReadOnly()) {
            b->Values[f->slot_] = Variant();
            b->Modified[f->slot_] = true;
            b->Blobs.erase(f->slot_);
        }
    modified_ = true;
    DataEvent(deRecordChange, 0);
}

void TDataSet::SetFieldData(TField *field, const Variant &value)
{
    // Writing is allowed only while editing, inserting, setting a key, calculating or filtering.
    // Read-only data fields are refused outside key, filter and calc states.
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey && state_ != dsCalcFields
        && state_ != dsFilter)
        DatabaseError("Dataset not in edit or insert mode");
    if (field->ReadOnly() && field->FieldKind() == fkData && state_ != dsSetKey && state_ != dsFilter
        && state_ != dsCalcFields)
        DatabaseError(Format("Field '%s' cannot be modified", field->DisplayName()));
    TRecBuf *b = ActiveBuffer();
    if (!b || field->slot_ < 0 || field->slot_ >= static_cast<int>(b->Values.size()))
        DatabaseError(Format("Field '%s' has no dataset", field->DisplayName()));
    // Calculated values are written as they are: no validation, no modified mark and no events.
    if (state_ == dsCalcFields) {
        b->Values[field->slot_] = value;
        return;
    }
    // The validator reads the value being set; a refusal puts the old one back.
    Variant old = std::exchange(b->Values[field->slot_], value);
    try {
        field->OnValidate(field);
    } catch (...) {
        b->Values[field->slot_] = std::move(old);
        throw;
    }
    b->Modified[field->slot_] = true;
    // Only data fields outside key editing make the record count as modified. Links get the field
    // pointer in info before the field's own OnChange runs.
    if (field->FieldKind() == fkData && state_ != dsSetKey)
        modified_ = true;
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
    field->OnChange(field);
}

void TDataSet::GetCalcFields(TRecBuf &buffer)
{
    // Returns at once when there are no calculated or lookup slots.
    if (slotCount_ == physicalCount_)
        return;
    // The buffer becomes the active buffer under dsCalcFields, so field writes land in it. The
    // previous state and temporary buffer are restored even on error, which lets this run inside a
    // filter pass.
    TDataSetState saved = state_;
    TRecBuf *savedTemp = tempBuffer_;
    state_ = dsCalcFields;
    tempBuffer_ = &buffer;
    try {
        for (int i = physicalCount_; i < slotCount_; ++i)
            buffer.Values[i] = Variant();
        for (TField *f : fields_)
            if (f->FieldKind() == fkLookup)
                CalculateLookup(f);
        DoOnCalcFields();
    } catch (...) {
        state_ = saved;
        tempBuffer_ = savedTemp;
        throw;
    }
    state_ = saved;
    tempBuffer_ = savedTemp;
}

void TDataSet::CalculateLookup(TField *field)
{
    // Nothing is written when the lookup dataset is missing or closed, or when no key fields are
    // named. The key values come from this dataset's key fields.
    TDataSet *lookup = field->LookupDataSet();
    if (!lookup || !lookup->Active() || field->KeyFields().empty())
        return;
    std::vector<Variant> keys;
    for (TField *k : GetFieldList(field->KeyFields()))
        keys.push_back(k->Value());
    tempBuffer_->Values[field->slot_] = lookup->Lookup(field->LookupKeyFields(), keys, field->LookupResultField());
}

bool TDataSet::FilterRow(TRecBuf &row)
{
    // Every row is accepted unless the dataset is filtered and a handler is set. The handler sees
    // the row as the active buffer under dsFilter.
    if (!filtered_ || !OnFilterRecord)
        return true;
    bool accept = true;
    WithFilterBuffer(row, [&] { OnFilterRecord(this, accept); });
    return accept;
}

void TDataSet::WithFilterBuffer(TRecBuf &row, const std::function<void()> &action)
{
    // Same save-and-restore pattern as GetCalcFields, so filtering can nest inside another
    // temporary state.
    TDataSetState saved = state_;
    TRecBuf *savedTemp = tempBuffer_;
    state_ = dsFilter;
    tempBuffer_ = &row;
    try {
        action();
    } catch (...) {
        state_ = saved;
        tempBuffer_ = savedTemp;
        throw;
    }
    state_ = saved;
    tempBuffer_ = savedTemp;
}

void TDataSet::SetFiltered(bool filtered)
{
    // While the dataset is open, a pending edit is resolved, the new filter is handed to the
    // engine, and the dataset moves to its first record.
    if (filtered_ == filtered)
        return;
    filtered_ = filtered;
    if (Active()) {
        CheckBrowseMode();
        SetFilterData(filtered_, OnFilterRecord);
        First();
    }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    OnFilterRecord = std::move(handler);
    // A new handler takes effect at once only while the dataset is open and filtered.
    if (Active() && filtered_) {
        CheckBrowseMode();
        SetFilterData(filtered_, OnFilterRecord);
        First();
    }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    auto *blob = dynamic_cast<TBlobField *>(field);
    // Anything other than a blob field throws. The caller owns the returned stream.
    if (!blob)
        DatabaseError(Format("Field '%s' is not a blob field", field->DisplayName()));
    return std::make_unique<TBlobStream>(blob, mode);
}

// ---- Controls -----------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Calls nest. Only the outermost disable clears the pending flag.
    if (disableCount_++ == 0)
        eventPending_ = false;
}

void TDataSet::EnableControls()
{
    // Extra enables are ignored. The last enable sends a single deDataSetChange, and only if some
    // display event was held back.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && eventPending_) {
        eventPending_ = false;
        DataEvent(deDataSetChange, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    // A change to a data field while editing or inserting recalculates the calculated fields, if
    // auto-calc is on and such fields exist.
    if (event == deFieldChange) {
        auto *field = reinterpret_cast<TField *>(info);
        if (field && field->FieldKind() == fkData && autoCalcFields_ && slotCount_ > physicalCount_
            && (state_ == dsEdit || state_ == dsInsert))
            if (TRecBuf *b = ActiveBuffer())
                GetCalcFields(*b);
    }
    // What only refreshes a display waits while the controls are disabled;
    // what moves data (a state change, an edit to write back, a focus
    // request) goes through at once, so nothing typed is lost.
    bool display = event == deFieldChange || event == deRecordChange || event == deDataSetChange
        || event == deDataSetScroll || event == deLayoutChange || event == dePropertyChange
        || event == deFieldListChange;
    if (display && disableCount_ > 0) {
        eventPending_ = true;
        return;
    }
    // Handlers may attach or detach sources during the walk, so the walk runs over a copy. A
    // source removed meanwhile is skipped, and one added meanwhile is not told.
    std::vector<TDataSource *> sources = dataSources_;
    for (TDataSource *source : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
            source->DataEvent(event, info);
}

// ---- TDataSource ----------------------------------------------------------------

TDataSource::TDataSource(TComponent *owner)
    : TComponent(owner)
{
}

// Each link loses its source and updates its state, which makes it inactive. The source then
// leaves its dataset.
TDataSource::~TDataSource()
{
    Destroying();
    for (TDataLink *link : links_)
        if (link) {
            link->dataSource_ = nullptr;
            link->UpdateState();
        }
    links_.clear();
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet_ == dataSet)
        return;
    // A non-null dataset is checked with IsLinkedTo before the link is made.
    if (dataSet && IsLinkedTo(dataSet))
        DatabaseError("Circular datalinks are not allowed");
    if (dataSet_)
        std::erase(dataSet_->dataSources_, this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->dataSources_.push_back(this);
    // The source takes the dataset's state only when it is enabled, and is inactive otherwise.
    SetState(dataSet_ && enabled_ ? dataSet_->State() : dsInactive);
}

void TDataSource::SetEnabled(bool enabled)
{
    // Disabling makes the source inactive, and that reaches every link.
    enabled_ = enabled;
    SetState(dataSet_ && enabled_ ? dataSet_->State() : dsInactive);
}

void TDataSource::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
}

void TDataSource::Edit()
{
    // Only starts an edit when AutoEdit is on and the dataset is browsing.
    if (autoEdit_ && state_ == dsBrowse && dataSet_)
        dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet *dataSet) const
{
    (void)dataSet;
    return false;
}

void TDataSource::SetState(TDataSetState state)
{
    // Links hear deUpdateState even when the state is unchanged, so each can re-read its read-only
    // flag and editing state.
    if (state_ == state) {
        NotifyDataLinks(deUpdateState, 0);
        return;
    }
    bool wasInactive = state_ == dsInactive;
    state_ = state;
    NotifyDataLinks(deUpdateState, 0);
    OnStateChange(this);
    // Going from inactive to any active state also fires OnDataChange without a field, so handlers
    // load the first record.
    if (wasInactive && state_ != dsInactive)
        OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info)
{
    // deUpdateState recomputes the source's own state. An inactive source drops every other event.
    if (event == deUpdateState) {
        SetState(dataSet_ && enabled_ ? dataSet_->State() : dsInactive);
        return;
    }
    if (state_ == dsInactive)
        return;
    // Links hear the event before the source's own handlers fire.
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange: OnDataChange(this, reinterpret_cast<TField *>(info)); break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: OnDataChange(this, nullptr); break;
    case deUpdateRecord: OnUpdateData(this); break;
    default: break;
    }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info)
{
    // A link may leave (or be freed) while it hears the event: its slot is
    // cleared, not erased, until the outermost walk ends.
    ++walking_;
    try {
        for (size_t i = 0; i < links_.size(); ++i)
            if (TDataLink *link = links_[i])
                link->DataEvent(event, info);
    } catch (...) {
        if (--walking_ == 0)
            std::erase(links_, nullptr);
        throw;
    }
    if (--walking_ == 0)
        std::erase(links_, nullptr);
}

void TDataSource::AddDataLink(TDataLink *link)
{
    links_.push_back(link);
    // Adding a link can only grow the dataset's window here, never shrink it.
    if (dataSet_ && dataSet_->Active())
        dataSet_->SetBufferCount(std::max(dataSet_->BufferCount(), link->BufferCount()));
}

void TDataSource::RemoveDataLink(TDataLink *link)
{
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end())
        return;
    // During a walk the slot is nulled, so indices stay valid. A link that is not in the list is
    // ignored.
    if (walking_ > 0)
        *it = nullptr;
    else
        links_.erase(it);
}

// ---- TDataLink ------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (dataSource_)
        dataSource_->RemoveDataLink(this);
    dataSource_ = nullptr;
}

TDataSet *TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

// Leaves the old source, joins the new one, and then recomputes active and editing.
void TDataLink::SetDataSource(TDataSource *source)
{
    if (dataSource_ == source)
        return;
    if (dataSource_)
        dataSource_->RemoveDataLink(this);
    dataSource_ = source;
    if (dataSource_)
        dataSource_->AddDataLink(this);
    UpdateState();
}

void TDataLink::SetReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    UpdateState();
}

void TDataLink::UpdateState()
{
    // Editing requires the source to be editing or inserting and this link not to be read-only.
    SetActive(dataSource_ && dataSource_->State() != dsInactive);
    SetEditing(dataSource_ && (dataSource_->State() == dsEdit || dataSource_->State() == dsInsert)
        && !readOnly_);
}

void TDataLink::SetActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    // Activating clamps the window into range, and deactivating resets firstRecord_ to 0.
    if (active)
        UpdateRange();
    else
        firstRecord_ = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool editing)
{
    if (editing_ == editing)
        return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::UpdateRange()
{
    TDataSet *ds = DataSet();
    if (!ds)
        return;
    // Keeps the dataset's active record inside this link's window, and keeps that window inside
    // the dataset's. Example: 10 dataset buffers, active 7 and a link window of 3 give min 5 and
    // max 7, so a firstRecord_ of 2 becomes 5 and rows 5 to 7 are shown.
    int min = std::max(0, ds->activeRecord_ - bufferCount_ + 1);
    int max = std::max(0, ds->bufferCount_ - bufferCount_);
    max = std::min(max, ds->activeRecord_);
    firstRecord_ = std::clamp(firstRecord_, min, std::max(min, max));
}

int TDataLink::ActiveRecord() const
{
    TDataSet *ds = DataSet();
    // The active record's position within this link's window. It is 0 when the link is inactive.
    return ds && active_ ? ds->activeRecord_ - firstRecord_ : 0;
}

void TDataLink::SetActiveRecord(int value)
{
    TDataSet *ds = DataSet();
    // Moves the dataset's active record directly, but only onto a loaded row. The max with 1 still
    // allows index 0 when the window is empty.
    if (ds && active_ && value >= 0 && firstRecord_ + value < std::max(ds->recordCount_, 1))
        ds->activeRecord_ = firstRecord_ + value;
}

void TDataLink::SetBufferCount(int value)
{
    value = std::max(value, 1);
    if (bufferCount_ == value)
        return;
    // The dataset's window is recomputed from every link on every source, so lowering this link's
    // count can shrink the dataset's window as well.
    bufferCount_ = value;
    if (TDataSet *ds = DataSet(); ds && ds->Active()) {
        int wanted = 1;
        for (TDataSource *source : ds->dataSources_)
            for (TDataLink *link : source->links_)
                if (link)
                    wanted = std::max(wanted, link->bufferCount_);
        ds->SetBufferCount(wanted);
        UpdateRange();
    }
}

int TDataLink::RecordCount() const
{
    TDataSet *ds = DataSet();
    if (!ds || !active_)
        return 0;
    // The rows of the dataset's window from firstRecord_ onward, capped at this link's window. For
    // example, 8 records with firstRecord_ 5 and a window of 10 give 3.
    return std::clamp(ds->recordCount_ - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit()
{
    // Whether editing actually starts depends on the source's AutoEdit and state. The result
    // reports whether the link is editing now.
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord()
{
    // While the control writes its value back, updating_ stops the field changes this causes from
    // calling RecordChanged on the same control.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(reinterpret_cast<TField *>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        // The dataset's window moved forward by info rows; where this link's
        // own window now starts says by how much it scrolled.
        int before = firstRecord_ - (event == deDataSetScroll ? static_cast<int>(info) : 0);
        // The clamped difference is what the link reports as its own scroll. Example: a dataset
        // scroll of 2, with the link at 0 and both windows 3 rows and the active record at 2,
        // gives a before of -2, a clamp to 0, and a report of 2.
        firstRecord_ = before;
        UpdateRange();
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(firstRecord_ - before);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    // info points at a field pointer. A link that takes the focus sets it to null, so later links
    // ignore the request.
    case deFocusControl: FocusControl(reinterpret_cast<TField **>(info)); break;
    default: break;
    }
}

// ---- TFieldDataLink -------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string &name)
{
    if (fieldName_ == name)
        return;
    fieldName_ = name;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    // The field is looked up only while the link is active, and an unknown name throws. The
    // control is told to redraw, and any typed change is forgotten.
    field_ = nullptr;
    if (Active() && !fieldName_.empty())
        field_ = DataSet()->FieldByName(fieldName_);
    modified_ = false;
    OnDataChange(control_);
}

// The link must not be read-only, must have a field bound, and that field must allow changes.
bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

bool TFieldDataLink::Edit()
{
    if (CanModify())
        TDataLink::Edit();
    return Editing();
}

// Reloading from the field throws away any unposted value the control holds.
void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    OnActiveChange(control_);
}

void TFieldDataLink::EditingChanged() { OnEditingChange(control_); }

void TFieldDataLink::FocusControl(TField **field)
{
    // Takes the request only when it names this link's own field and a control is attached.
    if (field && *field && *field == field_ && control_) {
        *field = nullptr;
        OnFocus(control_);
    }
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField *field)
{
    // A null field means the whole record changed. A change to another field is ignored.
    if (!field || field == field_) {
        OnDataChange(control_);
        modified_ = false;
    }
}

void TFieldDataLink::UpdateData()
{
    // The control writes back only after it has marked itself modified, and only when a field is
    // bound.
    if (modified_) {
        if (field_)
            OnUpdateData(control_);
        modified_ = false;
    }
}

// ---- TParams --------------------------------------------------------------------

TParam *TParams::FindParam(const std::string &name) const
{
    // Case-insensitive; returns the first matching parameter.
    for (const auto &p : items_)
        if (SameText(p->Name(), name))
            return p.get();
    return nullptr;
}

TParam &TParams::ParamByName(const std::string &name) const
{
    TParam *p = FindParam(name);
    if (!p)
        DatabaseError(Format("Parameter '%s' not found", name));
    return *p;
}

// Appends without checking for duplicate names. Each parameter is owned through a unique_ptr, so
// the returned reference stays valid as the list grows.
TParam &TParams::CreateParam(TFieldType type, const std::string &name, TParamType paramType)
{
    items_.push_back(std::make_unique<TParam>(name, type));
    items_.back()->SetParamType(paramType);
    return *items_.back();
}

// Rebuilds the list in the order of names, with case-insensitive duplicates collapsed. Existing
// parameters with a matching name keep their settings, and the rest are freed. Example: items A
// and B with names b, c, B give the old B and then a new c.
void TParams::AssignNames(const std::vector<std::string> &names)
{
    std::vector<std::unique_ptr<TParam>> kept;
    for (const std::string &n : names) {
        if (std::any_of(kept.begin(), kept.end(), [&n](const auto &p) { return SameText(p->Name(), n); }))
            continue;
        // Parameters already moved out of items_ leave null slots, which the search skips.
        auto it = std::find_if(items_.begin(), items_.end(), [&n](const auto &p) { return p && SameText(p->Name(), n); });
        if (it != items_.end())
            kept.push_back(std::move(*it));
        else
            kept.push_back(std::make_unique<TParam>(n));
    }
    items_ = std::move(kept);
}
