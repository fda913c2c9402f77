// The field classes and the blob stream (the dataset unit's second half).
#include "platform/db/db.h"

#include "platform/classes/typinfo.h"
#include "platform/rtl/files.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Implements the dataset's field classes, which read and write one column of the current record. A
// field reads its Variant from the dataset's active record buffer at its slot and writes every
// value through the dataset's SetFieldData. Each subclass converts between that Variant and
// strings, integers, floats, booleans or dates. Text, DisplayText and SetText go through the
// OnGetText and OnSetText events when they are set. Setters of structural properties refuse an
// open dataset, while display setters send a layout-change event. Blob fields go through
// TBlobStream, which copies the bytes out of the record when it is built and, if changed, writes
// them back and notifies the dataset when it is destroyed.
const TMetaClass TField::Class { "TField", &TComponent::Class };
const TMetaClass TStringField::Class { "TStringField", &TField::Class };
const TMetaClass TNumericField::Class { "TNumericField", &TField::Class };
const TMetaClass TIntegerField::Class { "TIntegerField", &TNumericField::Class };
const TMetaClass TSmallintField::Class { "TSmallintField", &TIntegerField::Class };
const TMetaClass TWordField::Class { "TWordField", &TIntegerField::Class };
const TMetaClass TAutoIncField::Class { "TAutoIncField", &TIntegerField::Class };
const TMetaClass TFloatField::Class { "TFloatField", &TNumericField::Class };
const TMetaClass TCurrencyField::Class { "TCurrencyField", &TFloatField::Class };
const TMetaClass TBCDField::Class { "TBCDField", &TNumericField::Class };
const TMetaClass TBooleanField::Class { "TBooleanField", &TField::Class };
const TMetaClass TDateTimeField::Class { "TDateTimeField", &TField::Class };
const TMetaClass TDateField::Class { "TDateField", &TDateTimeField::Class };
const TMetaClass TTimeField::Class { "TTimeField", &TDateTimeField::Class };
const TMetaClass TBlobField::Class { "TBlobField", &TField::Class };
const TMetaClass TMemoField::Class { "TMemoField", &TBlobField::Class };
const TMetaClass TGraphicField::Class { "TGraphicField", &TBlobField::Class };
const TMetaClass TBlobStream::Class { "TBlobStream", &TStream::Class };

// Here with the fields rather than with the engine: TField::IsBlob asks it, and
// a program with bound controls but no database must not link SQLite for it.
bool IsBlobType(TFieldType type) { return type >= ftBlob && type <= ftTypedBinary; }

// clang-format off
namespace {

const TEnumNames AlignmentNames = {"taLeftJustify", "taRightJustify", "taCenter"};
const TEnumNames FieldKindNames = {"fkData", "fkCalculated", "fkLookup"};

using PF = TPublish<TField>;
// Each entry publishes a property by name, with its getter, setter and default; an optional last
// column decides whether it is stored: Calculated and Lookup pass false, and DisplayLabel and
// DisplayWidth ask a method.
const TClassRegistrar<TField> fieldRegistrar({
    //             name                 names            getter                        setter                           default  stored
    PF::Enum     ("Alignment",         AlignmentNames,  &TField::Alignment,           &TField::SetAlignment,           taLeftJustify),
    PF::Boolean  ("Calculated",                         &TField::Calculated,          &TField::SetCalculated,          false,   false),
    PF::String   ("DisplayLabel",                       &TField::DisplayLabel,        &TField::SetDisplayLabel,        "",      &TField::IsDisplayLabelStored),
    PF::Integer  ("DisplayWidth",                       &TField::DisplayWidth,        &TField::SetDisplayWidth,        0,       &TField::IsDisplayWidthStored),
    PF::String   ("EditMask",                           &TField::EditMask,            &TField::SetEditMask,            ""),
    PF::Enum     ("FieldKind",         FieldKindNames,  &TField::FieldKind,           &TField::SetFieldKind,           fkData),
    PF::String   ("FieldName",                          &TField::FieldName,           &TField::SetFieldName,           ""),
    PF::String   ("KeyFields",                          &TField::KeyFields,           &TField::SetKeyFields,           ""),
    PF::Boolean  ("Lookup",                             &TField::Lookup,              &TField::SetLookup,              false,   false),
    PF::Component("LookupDataSet",                      &TField::LookupDataSet,       &TField::SetLookupDataSet),
    PF::String   ("LookupKeyFields",                    &TField::LookupKeyFields,     &TField::SetLookupKeyFields,     ""),
    PF::String   ("LookupResultField",                  &TField::LookupResultField,   &TField::SetLookupResultField,   ""),
    PF::Boolean  ("ReadOnly",                           &TField::ReadOnly,            &TField::SetReadOnly,            false),
    PF::Boolean  ("Required",                           &TField::Required,            &TField::SetRequired,            false),
    PF::Integer  ("Size",                               &TField::Size,                &TField::SetSize,                0),
    PF::Boolean  ("Visible",                            &TField::Visible,             &TField::SetVisible,             true),
    PF::Event    ("OnChange",                           &TField::OnChange),
    PF::Event    ("OnGetText",                          &TField::OnGetText),
    PF::Event    ("OnSetText",                          &TField::OnSetText),
    PF::Event    ("OnValidate",                         &TField::OnValidate),
});

using PSt = TPublish<TStringField>;
const TClassRegistrar<TStringField> stringFieldRegistrar({
    PSt::Boolean ("Transliterate",                      &TStringField::Transliterate, &TStringField::SetTransliterate, true),
});

using PN = TPublish<TNumericField>;
const TClassRegistrar<TNumericField> numericFieldRegistrar({
    PN::String   ("DisplayFormat",                      &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat, ""),
    PN::String   ("EditFormat",                         &TNumericField::EditFormat,   &TNumericField::SetEditFormat,   ""),
});

using PI = TPublish<TIntegerField>;
const TClassRegistrar<TIntegerField> integerFieldRegistrar({
    PI::Integer  ("MaxValue",                           &TIntegerField::MaxValue,     &TIntegerField::SetMaxValue,     0),
    PI::Integer  ("MinValue",                           &TIntegerField::MinValue,     &TIntegerField::SetMinValue,     0),
});
// Subclasses with no published properties of their own still get a registrar, with an empty list.
const TClassRegistrar<TSmallintField> smallintFieldRegistrar({});
const TClassRegistrar<TWordField> wordFieldRegistrar({});
const TClassRegistrar<TAutoIncField> autoIncFieldRegistrar({});

using PFl = TPublish<TFloatField>;
// The Precision default of 15 is also the upper bound that SetPrecision clamps to.
const TClassRegistrar<TFloatField> floatFieldRegistrar({
    PFl::Boolean ("Currency",                           &TFloatField::Currency,       &TFloatField::SetCurrency,       false),
    PFl::Integer ("Precision",                          &TFloatField::Precision,      &TFloatField::SetPrecision,      15),
});
const TClassRegistrar<TCurrencyField> currencyFieldRegistrar({});

using PB = TPublish<TBCDField>;
const TClassRegistrar<TBCDField> bcdFieldRegistrar({
    PB::Boolean  ("Currency",                           &TBCDField::Currency,         &TBCDField::SetCurrency,         false),
    PB::Integer  ("Precision",                          &TBCDField::Precision,        &TBCDField::SetPrecision,        0),
});

using PBo = TPublish<TBooleanField>;
const TClassRegistrar<TBooleanField> booleanFieldRegistrar({
    PBo::String  ("DisplayValues",                      &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues, "True;False"),
});

using PDt = TPublish<TDateTimeField>;
const TClassRegistrar<TDateTimeField> dateTimeFieldRegistrar({
    PDt::String  ("DisplayFormat",                      &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat, ""),
});
const TClassRegistrar<TDateField> dateFieldRegistrar({});
const TClassRegistrar<TTimeField> timeFieldRegistrar({});
const TClassRegistrar<TBlobField> blobFieldRegistrar({});
const TClassRegistrar<TMemoField> memoFieldRegistrar({});
const TClassRegistrar<TGraphicField> graphicFieldRegistrar({});

} // namespace
// clang-format on

const TMetaClass &DefaultFieldClass(TFieldType type)
{
    // Picks the field class created for an engine type; any type not listed, such as ftString,
    // gets TStringField. Both memo kinds share TMemoField, and the binary and OLE kinds share
    // TBlobField.
    switch (type) {
    case ftSmallint: return TSmallintField::Class;
    case ftInteger: return TIntegerField::Class;
    case ftWord: return TWordField::Class;
    case ftAutoInc: return TAutoIncField::Class;
    case ftBoolean: return TBooleanField::Class;
    case ftFloat: return TFloatField::Class;
    case ftCurrency: return TCurrencyField::Class;
    case ftBCD: return TBCDField::Class;
    case ftDate: return TDateField::Class;
    case ftTime: return TTimeField::Class;
    case ftDateTime: return TDateTimeField::Class;
    case ftMemo:
    case ftFmtMemo: return TMemoField::Class;
    case ftGraphic: return TGraphicField::Class;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes: return TBlobField::Class;
    default: return TStringField::Class;
    }
}

// ---- TField ---------------------------------------------------------------------

TField::TField(TComponent *owner)
    : TComponent(owner)
{
}

// Detaches from the dataset so that its field list never keeps a pointer to a destroyed field.
TField::~TField()
{
    Destroying();
    if (dataSet_)
        dataSet_->RemoveField(this);
    dataSet_ = nullptr;
}

// A field with no dataset, or with a closed one, passes.
void TField::CheckInactive() const
{
    if (dataSet_ && dataSet_->Active())
        DatabaseError("Cannot perform this operation on an open dataset");
}

// Assigning the same dataset again returns before any check, so a field is never found as its own
// duplicate.
void TField::SetDataSet(TDataSet *dataSet)
{
    if (dataSet_ == dataSet)
        return;
    // Both the new dataset (here) and the old one (CheckInactive) must be closed.
    if (dataSet && dataSet->Active())
        DatabaseError("Cannot perform this operation on an open dataset");
    CheckInactive();
    if (dataSet_)
        dataSet_->RemoveField(this);
    dataSet_ = dataSet;
    if (dataSet_) {
        // An unnamed field is never checked for a duplicate; a named one is refused when the new
        // dataset already finds a field by that name.
        if (!fieldName_.empty() && dataSet_->FindField(fieldName_))
            DatabaseError(Format("Duplicate field name '%s'", fieldName_));
        dataSet_->AddField(this);
    }
}

TComponent *TField::GetParentComponent() const { return dataSet_; }

// The field's parent is its dataset; a parent of any other class is ignored.
void TField::SetParentComponent(TComponent *parent)
{
    if (auto *ds = dynamic_cast<TDataSet *>(parent))
        SetDataSet(ds);
}

// Pairs with the FreeNotification in SetLookupDataSet: when the lookup dataset is removed, the
// pointer is cleared so it never dangles.
void TField::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == lookupDataSet_)
        lookupDataSet_ = nullptr;
}

// No duplicate check happens here; only SetDataSet compares names.
void TField::SetFieldName(const std::string &name)
{
    CheckInactive();
    fieldName_ = name;
}

void TField::SetSize(int size)
{
    CheckInactive();
    size_ = size;
}

void TField::SetFieldKind(TFieldKind kind)
{
    CheckInactive();
    fieldKind_ = kind;
}

namespace {

// A missing or closed dataset gets no event.
void LayoutChanged(TDataSet *ds)
{
    if (ds && ds->Active())
        ds->DataEvent(deLayoutChange, 0);
}

} // namespace

void TField::SetDisplayLabel(const std::string &label)
{
    // A label equal to the field name is kept as empty: field "Name" given label "Name" stores "",
    // so DisplayLabel falls back to the name.
    displayLabel_ = label == fieldName_ ? std::string() : label;
    LayoutChanged(dataSet_);
}

void TField::SetDisplayWidth(int width)
{
    displayWidth_ = width;
    LayoutChanged(dataSet_);
}

// Unlike the other display setters, an unchanged value sends no layout event.
void TField::SetVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    LayoutChanged(dataSet_);
}

void TField::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    LayoutChanged(dataSet_);
}

void TField::SetEditMask(const std::string &mask)
{
    editMask_ = mask;
    LayoutChanged(dataSet_);
}

void TField::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    LayoutChanged(dataSet_);
}

// A linear search of the dataset's field list; a detached field answers -1.
int TField::Index() const
{
    if (!dataSet_)
        return -1;
    const auto &f = dataSet_->fields_;
    return static_cast<int>(std::find(f.begin(), f.end(), this) - f.begin());
}

// The target is clamped to the list: with 5 fields, 9 becomes 4 and -2 becomes 0. Erasing first
// and then inserting at the clamped index makes it the final position: moving from 1 to 3 leaves
// the field at 3 of 5.
void TField::SetIndex(int index)
{
    if (!dataSet_)
        return;
    auto &f = dataSet_->fields_;
    index = std::clamp(index, 0, static_cast<int>(f.size()) - 1);
    int cur = Index();
    if (cur == index)
        return;
    f.erase(f.begin() + cur);
    f.insert(f.begin() + index, this);
    LayoutChanged(dataSet_);
}

// A field may not look up values in its own dataset; nullptr clears the lookup.
void TField::SetLookupDataSet(TDataSet *dataSet)
{
    if (dataSet == dataSet_ && dataSet)
        DatabaseError("Circular datalinks are not allowed");
    lookupDataSet_ = dataSet;
    if (dataSet)
        dataSet->FreeNotification(this);
}

// Tests one typed character at a time, so where a sign, separator or exponent stands is left to
// the conversion. Integer types take digits and signs, floats add the decimal separator and E, BCD
// takes the separator without E, and every other type takes anything.
bool TField::IsValidChar(char32_t c) const
{
    const bool digitOrSign = (c >= U'0' && c <= U'9') || c == U'+' || c == U'-';
    switch (dataType_) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return digitOrSign;
    case ftFloat:
    case ftCurrency:
        return digitOrSign || c == FormatSettings.DecimalSeparator || c == U'E' || c == U'e';
    case ftBCD:
        return digitOrSign || c == FormatSettings.DecimalSeparator;
    default:
        return true;
    }
}

// Calculated and lookup fields are writable only while the dataset computes calculated fields;
// data fields follow the dataset's CanModify, except autoincrement fields, which are never
// writable.
bool TField::CanModify() const
{
    if (readOnly_ || !dataSet_)
        return false;
    if (fieldKind_ != fkData)
        return dataSet_->State() == dsCalcFields;
    return dataSet_->CanModify() && dataType_ != ftAutoInc;
}

void TField::FocusControl()
{
    if (!dataSet_ || !dataSet_->Active())
        return;
    // The event info is the address of a local that holds the field; it is valid only during the
    // DataEvent call.
    TField *self = this;
    dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&self));
}

// Answers null when there is no dataset, the field has no slot (negative), there is no active
// record, or the slot lies past the buffer's values.
Variant TField::GetData() const
{
    if (!dataSet_ || slot_ < 0)
        return {};
    TRecBuf *b = dataSet_->ActiveBuffer();
    if (!b || slot_ >= static_cast<int>(b->Values.size()))
        return {};
    return b->Values[slot_];
}

// Every write of every subclass ends here and is handed to the dataset.
void TField::SetData(const Variant &value)
{
    if (!dataSet_)
        DatabaseError(Format("Field '%s' has no dataset", DisplayName()));
    dataSet_->SetFieldData(this, value);
}

bool TField::IsNull() const { return GetData().IsNull(); }
Variant TField::Value() const { return GetData(); }

// Dispatches on the kind so that subclass conversions and range checks apply: text goes to
// SetAsStringValue, integers to SetAsIntegerValue, and every other kind to SetAsFloatValue.
void TField::SetValue(const Variant &value)
{
    if (value.IsNull())
        SetData(Variant());
    else
        switch (value.Kind()) {
        case Variant::vkText: SetAsStringValue(value.Text()); break;
        case Variant::vkInteger: SetAsIntegerValue(value.AsInteger()); break;
        default: SetAsFloatValue(value.AsFloat()); break;
        }
}

// The first %s of the message takes the value and the second the field's display name; this always
// throws.
void TField::ConvertError(const std::string &message, const std::string &value) const
{
    throw EConvertError(Format(message, value, DisplayName()));
}

std::string TField::GetAsString() const { return GetData().AsString(); }
// An empty string is stored as null, not as "".
void TField::SetAsStringValue(const std::string &value) { SetData(value.empty() ? Variant() : Variant(value)); }

// Stored text is trimmed before parsing: " 42 " gives 42, and "4x" throws EConvertError quoting
// the untrimmed text.
int64_t TField::GetAsInteger() const
{
    Variant v = GetData();
    if (v.Kind() == Variant::vkText) {
        int64_t n;
        if (!TryStrToInt64(Trim(v.Text()), n))
            ConvertError("'%s' is not a valid integer value for field '%s'", v.Text());
        return n;
    }
    return v.AsInteger();
}
void TField::SetAsIntegerValue(int64_t value) { SetData(Variant(value)); }

double TField::GetAsFloat() const
{
    Variant v = GetData();
    if (v.Kind() == Variant::vkText) {
        double x;
        if (!TryStrToFloat(Trim(v.Text()), x))
            ConvertError("'%s' is not a valid floating point value for field '%s'", v.Text());
        return x;
    }
    return v.AsFloat();
}
void TField::SetAsFloatValue(double value) { SetData(Variant(value)); }

bool TField::GetAsBoolean() const { return GetData().AsBoolean(); }
void TField::SetAsBooleanValue(bool value) { SetData(Variant(value)); }

// The base text ignores the display flag; subclasses format it.
void TField::GetText(std::string &text, bool) const { text = GetAsString(); }

// OnGetText, when set, replaces GetText entirely; the flag is false here for edit text and true in
// DisplayText.
std::string TField::Text() const
{
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField *>(this), text, false);
    else
        GetText(text, false);
    return text;
}

std::string TField::DisplayText() const
{
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField *>(this), text, true);
    else
        GetText(text, true);
    return text;
}

// OnSetText, when set, replaces SetTextValue entirely.
void TField::SetText(const std::string &text)
{
    if (OnSetText)
        OnSetText(this, text);
    else
        SetTextValue(text);
}

// ---- Strings and numbers ----------------------------------------------------------

TStringField::TStringField(TComponent *owner)
    : TField(owner)
{
    SetDataType(ftString);
    SetSize(20);
}

// Unlike the base, a blank or null string converts to 0 instead of failing: "" gives 0 and " 7"
// gives 7.
int64_t TStringField::GetAsInteger() const
{
    std::string s = Trim(GetAsString());
    int64_t n = 0;
    if (!s.empty() && !TryStrToInt64(s, n))
        ConvertError("'%s' is not a valid integer value for field '%s'", s);
    return n;
}

double TStringField::GetAsFloat() const
{
    std::string s = Trim(GetAsString());
    double x = 0;
    if (!s.empty() && !TryStrToFloat(s, x))
        ConvertError("'%s' is not a valid floating point value for field '%s'", s);
    return x;
}

namespace {

// A value of another type that SQLite kept as it was given (a text in a
// number column): it is shown as stored, and only an edit or an explicit
// conversion finds fault with it.
enum class TKind { Integer, Float, Boolean };
// Returns true, with the raw untrimmed text, only when the stored value is text that does not
// parse as the field's kind. An integer field holding "abc" shows "abc"; one holding " 12 "
// returns false, so the caller formats 12. For booleans, a throwing AsBoolean means the text is
// shown as stored. Values that are not text always return false.
bool ShownAsStored(const Variant &v, TKind kind, std::string &text)
{
    if (v.Kind() != Variant::vkText)
        return false;
    const std::string trimmed = Trim(v.Text());
    int64_t n;
    double x;
    if ((kind == TKind::Integer && TryStrToInt64(trimmed, n)) || (kind == TKind::Float && TryStrToFloat(trimmed, x)))
        return false;
    if (kind == TKind::Boolean) {
        try {
            (void)v.AsBoolean();
            return false;
        } catch (const Exception &) {
        }
    }
    text = v.Text();
    return true;
}

} // namespace

TNumericField::TNumericField(TComponent *owner)
    : TField(owner)
{
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const std::string &format) { displayFormat_ = format; }
void TNumericField::SetEditFormat(const std::string &format) { editFormat_ = format; }

TIntegerField::TIntegerField(TComponent *owner)
    : TNumericField(owner)
{
    SetDataType(ftInteger);
}

std::string TIntegerField::GetAsString() const
{
    Variant v = GetData();
    // The stored text is returned as it is when it cannot be read as an integer.
    if (std::string stored; ShownAsStored(v, TKind::Integer, stored))
        return stored;
    return v.IsNull() ? std::string() : IntToStr(v.AsInteger());
}

// Blank input becomes null; an error message quotes the input before trimming.
void TIntegerField::SetAsStringValue(const std::string &value)
{
    std::string s = Trim(value);
    if (s.empty()) {
        SetData(Variant());
        return;
    }
    int64_t n;
    if (!TryStrToInt64(s, n))
        ConvertError("'%s' is not a valid integer value for field '%s'", value);
    SetAsIntegerValue(n);
}

// When MinValue and MaxValue are both 0, the type's own range from SetRange applies; setting
// either one switches both bounds to the published values. For a smallint field with no limits,
// 40000 raises ERangeError naming -32768 to 32767.
void TIntegerField::SetAsIntegerValue(int64_t value)
{
    int64_t low = minValue_ != 0 || maxValue_ != 0 ? minValue_ : lowest_;
    int64_t high = minValue_ != 0 || maxValue_ != 0 ? maxValue_ : highest_;
    if (value < low || value > high)
        throw ERangeError(Format("%d is not a valid value for field '%s'. The allowed range is %d to %d", value,
            DisplayName(), low, high));
    SetData(Variant(value));
}

// Floats are rounded and then range-checked as integers, so 2.7 is stored as 3.
void TIntegerField::SetAsFloatValue(double value) { SetAsIntegerValue(Round(value)); }

void TIntegerField::GetText(std::string &text, bool displayText) const
{
    Variant v = GetData();
    if (ShownAsStored(v, TKind::Integer, text))
        return;
    if (v.IsNull()) {
        text.clear();
        return;
    }
    // Display text, or edit text when no EditFormat is set, uses DisplayFormat; with an empty
    // format the plain integer is shown, otherwise FormatFloat formats the value as a double.
    const std::string &fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    text = fmt.empty() ? IntToStr(v.AsInteger()) : FormatFloat(fmt, static_cast<double>(v.AsInteger()));
}

TSmallintField::TSmallintField(TComponent *owner)
    : TIntegerField(owner)
{
    SetDataType(ftSmallint);
    // These bounds are used while MinValue and MaxValue are both 0.
    SetRange(INT16_MIN, INT16_MAX);
}

TWordField::TWordField(TComponent *owner)
    : TIntegerField(owner)
{
    SetDataType(ftWord);
    // A word field accepts 0 to 65535 unless explicit limits are set.
    SetRange(0, UINT16_MAX);
}

TAutoIncField::TAutoIncField(TComponent *owner)
    : TIntegerField(owner)
{
    // CanModify refuses this type, so the dataset supplies its values.
    SetDataType(ftAutoInc);
}

TFloatField::TFloatField(TComponent *owner)
    : TNumericField(owner)
{
    SetDataType(ftFloat);
}

void TFloatField::SetCurrency(bool currency)
{
    currency_ = currency;
    LayoutChanged(DataSet());
}

// Precision is clamped to 2..15: 20 becomes 15 and 0 becomes 2.
void TFloatField::SetPrecision(int precision) { precision_ = std::clamp(precision, 2, 15); }

std::string TFloatField::GetAsString() const
{
    Variant v = GetData();
    if (std::string stored; ShownAsStored(v, TKind::Float, stored))
        return stored;
    // General format with precision_ significant digits.
    return v.IsNull() ? std::string() : FloatToStrF(v.AsFloat(), ffGeneral, precision_, 0);
}

void TFloatField::SetAsStringValue(const std::string &value)
{
    std::string s = Trim(value);
    if (s.empty()) {
        SetData(Variant());
        return;
    }
    double x;
    if (!TryStrToFloat(s, x))
        ConvertError("'%s' is not a valid floating point value for field '%s'", value);
    SetAsFloatValue(x);
}

// An explicit format wins. Otherwise a currency field shows the currency format for display and
// fixed notation for editing, both with CurrencyDecimals; all other floats use general format.
void TFloatField::GetText(std::string &text, bool displayText) const
{
    Variant v = GetData();
    if (ShownAsStored(v, TKind::Float, text))
        return;
    if (v.IsNull()) {
        text.clear();
        return;
    }
    const std::string &fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    if (!fmt.empty())
        text = FormatFloat(fmt, v.AsFloat());
    else if (currency_)
        text = displayText ? FloatToStrF(v.AsFloat(), ffCurrency, precision_, FormatSettings.CurrencyDecimals)
                           : FloatToStrF(v.AsFloat(), ffFixed, precision_, FormatSettings.CurrencyDecimals);
    else
        text = FloatToStrF(v.AsFloat(), ffGeneral, precision_, 0);
}

TCurrencyField::TCurrencyField(TComponent *owner)
    : TFloatField(owner)
{
    SetDataType(ftCurrency);
    // The flag, not the type, selects currency formatting in TFloatField::GetText.
    SetCurrency(true);
}

TBCDField::TBCDField(TComponent *owner)
    : TNumericField(owner)
{
    SetDataType(ftBCD);
    SetSize(4);
}

// Unlike TFloatField::SetCurrency, this sends no layout event.
void TBCDField::SetCurrency(bool currency) { currency_ = currency; }

std::string TBCDField::GetAsString() const
{
    Variant v = GetData();
    if (std::string stored; ShownAsStored(v, TKind::Float, stored))
        return stored;
    return v.IsNull() ? std::string() : FloatToStr(v.AsFloat());
}

void TBCDField::SetAsStringValue(const std::string &value)
{
    std::string s = Trim(value);
    if (s.empty()) {
        SetData(Variant());
        return;
    }
    double x;
    if (!TryStrToFloat(s, x))
        ConvertError("'%s' is not a valid floating point value for field '%s'", value);
    SetAsFloatValue(x);
}

void TBCDField::GetText(std::string &text, bool displayText) const
{
    Variant v = GetData();
    if (ShownAsStored(v, TKind::Float, text))
        return;
    if (v.IsNull()) {
        text.clear();
        return;
    }
    // Currency affects only display text here, at a fixed precision of 18; edit text stays plain
    // FloatToStr.
    const std::string &fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    if (!fmt.empty())
        text = FormatFloat(fmt, v.AsFloat());
    else if (currency_ && displayText)
        text = FloatToStrF(v.AsFloat(), ffCurrency, 18, FormatSettings.CurrencyDecimals);
    else
        text = FloatToStr(v.AsFloat());
}

// ---- Booleans, dates, blobs ---------------------------------------------------------

TBooleanField::TBooleanField(TComponent *owner)
    : TField(owner)
{
    SetDataType(ftBoolean);
}

// The text before the first ';' is the true text and the rest is the false text: "Yes;No" gives
// "Yes" and "No". ";No" and "YesNo" are refused, and "Yes;" leaves an empty false text, which
// SetAsStringValue never matches.
void TBooleanField::SetDisplayValues(const std::string &values)
{
    size_t semi = values.find(';');
    if (semi == std::string::npos || semi == 0)
        DatabaseError(Format("Invalid format for display values '%s'", values));
    displayValues_ = values;
    trueText_ = values.substr(0, semi);
    falseText_ = values.substr(semi + 1);
    LayoutChanged(DataSet());
}

std::string TBooleanField::GetAsString() const
{
    Variant v = GetData();
    if (std::string stored; ShownAsStored(v, TKind::Boolean, stored))
        return stored;
    // Null shows as empty; any other value shows the true or false display text.
    return v.IsNull() ? std::string() : v.AsBoolean() ? trueText_ : falseText_;
}

void TBooleanField::SetAsStringValue(const std::string &value)
{
    std::string s = Trim(value);
    if (s.empty()) {
        SetData(Variant());
        return;
    }
    // The trimmed input must be a case-insensitive prefix of a display text: with "True;False",
    // "t", "TR" and "true" give true, "f" gives false, and "truex" fails. True is tried first, so
    // with "Yes;Yesterday" the input "Yes" gives true.
    auto starts = [&s](const std::string &t) { return !t.empty() && AnsiSameText(s, t.substr(0, s.size())); };
    if (starts(trueText_))
        SetData(Variant(true));
    else if (starts(falseText_))
        SetData(Variant(false));
    else
        ConvertError("'%s' is not a valid boolean value for field '%s'", value);
}

TDateTimeField::TDateTimeField(TComponent *owner)
    : TField(owner)
{
    SetDataType(ftDateTime);
}

void TDateTimeField::SetDisplayFormat(const std::string &format)
{
    displayFormat_ = format;
    LayoutChanged(DataSet());
}

// Overridden by the date and time subclasses to format and parse only their part of the value.
std::string TDateTimeField::DefaultText(TDateTime value) const { return DateTimeToStr(value); }
TDateTime TDateTimeField::ParseText(const std::string &text) const { return StrToDateTime(text); }

std::string TDateTimeField::GetAsString() const
{
    Variant v = GetData();
    // The value is held as a float, so text that does not parse as a float is shown as stored.
    if (std::string stored; ShownAsStored(v, TKind::Float, stored))
        return stored;
    return v.IsNull() ? std::string() : DefaultText(v.AsFloat());
}

// Blank input becomes null; other text is parsed by the subclass's ParseText and stored as a
// float.
void TDateTimeField::SetAsStringValue(const std::string &value)
{
    std::string s = Trim(value);
    if (s.empty())
        SetData(Variant());
    else
        SetAsFloatValue(ParseText(s));
}

// DisplayFormat applies only to display text; edit text always uses DefaultText, so it can be
// parsed back.
void TDateTimeField::GetText(std::string &text, bool displayText) const
{
    Variant v = GetData();
    if (ShownAsStored(v, TKind::Float, text))
        return;
    if (v.IsNull())
        text.clear();
    else if (displayText && !displayFormat_.empty())
        text = FormatDateTime(displayFormat_, v.AsFloat());
    else
        text = DefaultText(v.AsFloat());
}

TDateField::TDateField(TComponent *owner)
    : TDateTimeField(owner)
{
    SetDataType(ftDate);
}

std::string TDateField::DefaultText(TDateTime value) const { return DateToStr(value); }
TDateTime TDateField::ParseText(const std::string &text) const { return StrToDate(text); }

TTimeField::TTimeField(TComponent *owner)
    : TDateTimeField(owner)
{
    SetDataType(ftTime);
}

std::string TTimeField::DefaultText(TDateTime value) const { return TimeToStr(value); }
TDateTime TTimeField::ParseText(const std::string &text) const { return StrToTime(text); }

TBlobField::TBlobField(TComponent *owner)
    : TField(owner)
{
    SetDataType(ftBlob);
}

// With no dataset or no active record this answers empty; otherwise it reads the whole blob
// through a read stream, which needs no edit mode.
std::string TBlobField::GetAsString() const
{
    if (!DataSet() || !DataSet()->ActiveBuffer())
        return {};
    TBlobStream stream(const_cast<TBlobField *>(this), bmRead);
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    if (!bytes.empty())
        stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// The bytes reach the record when the stream is destroyed at the end of this scope. A write stream
// always counts as modified, so an empty value still replaces the blob and leaves the field null.
// This requires edit or insert mode.
void TBlobField::SetAsStringValue(const std::string &value)
{
    TBlobStream stream(this, bmWrite);
    if (!value.empty())
        stream.WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

// Shows a placeholder, never the content.
void TBlobField::GetText(std::string &text, bool) const { text = "(" + std::string(DataType() == ftGraphic ? "Graphic" : "Blob") + ")"; }

// Prefers bytes already cached in the record's blob map; otherwise the field's value is the stored
// byte count.
int64_t TBlobField::BlobSize() const
{
    if (!DataSet())
        return 0;
    TRecBuf *b = DataSet()->ActiveBuffer();
    if (!b)
        return 0;
    auto it = b->Blobs.find(slot_);
    if (it != b->Blobs.end())
        return static_cast<int64_t>(it->second.size());
    return GetData().AsInteger();
}

void TBlobField::LoadFromStream(TStream &stream)
{
    TBlobStream blob(this, bmWrite);
    // The source is rewound so that all of it is copied, wherever its position was.
    stream.SetPosition(0);
    blob.CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream &stream) const
{
    TBlobStream blob(const_cast<TBlobField *>(this), bmRead);
    // An empty blob writes nothing to the target.
    if (blob.Size() > 0)
        stream.CopyFrom(blob, 0);
}

void TBlobField::LoadFromFile(const std::string &fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TBlobField::SaveToFile(const std::string &fileName) const
{
    // The bytes are collected in memory and then written in one atomic file write to the mapped
    // path.
    TStringStream content;
    SaveToStream(content);
    WriteFileAtomic(MapPath(fileName), content.DataString(), fileName);
}

TMemoField::TMemoField(TComponent *owner)
    : TBlobField(owner)
{
    SetDataType(ftMemo);
}

void TMemoField::GetText(std::string &text, bool displayText) const
{
    // Display text is a placeholder; edit text is the full memo content.
    text = displayText ? "(Memo)" : GetAsString();
}

TGraphicField::TGraphicField(TComponent *owner)
    : TBlobField(owner)
{
    SetDataType(ftGraphic);
}

// ---- TBlobStream ----------------------------------------------------------------

TBlobStream::TBlobStream(TBlobField *field, TBlobStreamMode mode)
    : field_(field)
    , mode_(mode)
{
    // A dataset is always required. Any mode other than bmRead needs edit or insert state and a
    // field that is not read-only; the check reads only the field's ReadOnly flag, not CanModify.
    TDataSet *ds = field->DataSet();
    if (!ds)
        DatabaseError(Format("Field '%s' has no dataset", field->DisplayName()));
    TRecBuf *b = ds->ActiveBuffer();
    if (mode != bmRead) {
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            DatabaseError("Dataset not in edit or insert mode");
        if (field->ReadOnly())
            DatabaseError(Format("Field '%s' cannot be modified", field->DisplayName()));
    }
    // A write stream never loads the current bytes; it starts empty at position 0.
    if (mode == bmWrite) {
        modified_ = true; // a write stream replaces the value, even with nothing
        return;
    }
    // Without an active record the stream starts empty.
    if (!b)
        return;
    // Bytes already cached in the record's blob map come first. Otherwise they are read from the
    // dataset only when the value is a positive byte count and the buffer holds a current record,
    // so an inserted record starts empty. Bytes read this way are not added to the cache.
    auto it = b->Blobs.find(field->slot_);
    if (it != b->Blobs.end())
        data_ = it->second;
    else if (!b->Values[field->slot_].IsNull() && b->Values[field->slot_].AsInteger() > 0 && b->Flag == bfCurrent)
        data_ = ds->ReadBlobData(field, *b);
}

// Nothing is written back unless the stream was modified, and nothing is written without an active
// record.
TBlobStream::~TBlobStream()
{
    if (!modified_)
        return;
    TDataSet *ds = field_->DataSet();
    TRecBuf *b = ds ? ds->ActiveBuffer() : nullptr;
    if (!b)
        return;
    // The cache takes the bytes, and the value becomes their count, or null when there are none;
    // that count is what BlobSize and a later read stream rely on.
    b->Blobs[field_->slot_] = data_;
    b->Values[field_->slot_] = data_.empty() ? Variant() : Variant(static_cast<int64_t>(data_.size()));
    b->Modified[field_->slot_] = true;
    try {
        ds->modified_ = true;
        ds->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
        field_->OnChange(field_);
    } catch (...) {
        // The bytes are in the record; a control that failed to show them
        // has nobody to tell from a destructor.
    }
}

// Copies at most the bytes left after the position: with 10 bytes, position 8 and count 5, it
// reads 2. A position at or past the end reads 0.
int64_t TBlobStream::Read(void *buffer, int64_t count)
{
    int64_t n = std::clamp<int64_t>(static_cast<int64_t>(data_.size()) - position_, 0, count);
    if (n > 0)
        memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// A read stream ignores writes and returns 0 without throwing, unlike SetSize. Writing past the
// end grows the data with zero bytes: with 4 bytes, position 6 and 2 written, the size becomes 8
// and bytes 4 and 5 are zero.
int64_t TBlobStream::Write(const void *buffer, int64_t count)
{
    if (mode_ == bmRead)
        return 0;
    if (count <= 0)
        return 0;
    if (position_ + count > static_cast<int64_t>(data_.size()))
        data_.resize(static_cast<size_t>(position_ + count));
    memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    modified_ = true;
    return count;
}

int64_t TBlobStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Any origin other than the beginning or the current position counts from the end. Seeking
    // past the end is allowed: with 10 bytes, Seek(5) from the end gives 15.
    int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? position_ : static_cast<int64_t>(data_.size());
    // A target before the start answers -1 and leaves the position unchanged.
    if (base + offset < 0)
        return -1;
    position_ = base + offset;
    return position_;
}

// A negative size empties the data. When the data shrinks, the position is pulled back to the new
// end: with 10 bytes and position 8, SetSize(4) leaves the position at 4.
void TBlobStream::SetSize(int64_t newSize)
{
    if (mode_ == bmRead)
        throw EStreamError("Cannot change the size of a blob opened for reading");
    data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
    position_ = std::min(position_, newSize);
    modified_ = true;
}
