/*
 * Fills pop-up buttons with titles read from the engine's reference types, term lists and
 * connection lists. Most field loaders find a table entry by name or id, pass it to
 * walkEntryFields, add one item per field and then set the selection. The term list loaders go
 * through FillFieldsMenu instead, which walks the entry itself and hands failures to FailOnError
 * rather than treating them as an empty list. No state is kept between calls, so each load reads
 * the services again.
 */
#include "app/core/Window/GUIPopupLoaders.h"

#include <functional>
#include <string>
#include <vector>

#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "pf/Value.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"

namespace {

using Entry = Ovalith::CBasePtr<HVServices::IReferenceTypeInfo>;
using Table = Ovalith::CBasePtr<HVServices::IReferenceTypeTable>;

pf::String fromUtf8(const char* text) {
  // Null text and text that does not convert both give an empty string, so a caller adds a blank
  // item instead of losing one.
  return text ? pf::String::fromUtf8(text).value_or(pf::String()) : pf::String();
}

pf::String entryName(HVServices::IReferenceTypeInfo& entry) {
  Ovalith::CBasePtr<HVServices::IString> name;
  if (entry.GetName(name.Out()) != 0 || !name) return {};
  return fromUtf8(name->c_str());
}

void addItem(pf::PopUpButton& popup, const pf::String& title) {
  popup.addItemWithTitle(title);
}

// The new item is fetched again by its title to receive the number, so the title is what ties an
// id to its item.
void addItem(pf::PopUpButton& popup, const pf::String& title, std::int64_t represented) {
  popup.addItemWithTitle(title);
  if (pf::MenuItem* item = popup.itemWithTitle(title))
    item->setRepresentedObject(pf::Value(represented));
}

// The service's walk over an entry: visit(field id, name) for each field; answers how
// many fields were visited.
template <class Visit>
int walkEntryFields(HVServices::IReferenceTypeInfo* entry, Visit visit) {
  HVServices::IReferenceType* service = GetRefTypeService();
  // Callers pass the result of a lookup unchecked; a null entry simply yields no visits.
  if (!service || !entry) return 0;
  HVServices::FieldID field = 0;
  if (service->GetFirstListField(entry, &field) != 0) return 0;
  int visited = 0;
  // Field id 0 marks the end of the list and is never visited.
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    // A field without a name ends the walk, but the fields already visited stay in the pop-up.
    if (service->GetListFieldName(entry, field, name.Out()) != 0 || !name) break;
    visit(field, fromUtf8(name->c_str()));
    ++visited;
    // Starts at 0 so that a successful call that writes nothing ends the loop instead of repeating
    // the same field.
    HVServices::FieldID next = 0;
    if (service->GetNextListField(entry, field, &next) != 0) break;
    field = next;
  }
  return visited;
}

Entry entryNamed(const Table& table, const char* name) {
  Entry entry;
  // Dropping the entry on a failure code lets callers test for null alone.
  if (table && name && table->GetTypeByName(name, entry.Out()) != 0) entry.reset();
  return entry;
}

// Looks up the type of id value and selects its name; answers the lookup's code.
short selectTypeName(pf::PopUpButton& popup, const Table& table, std::int64_t value,
                     bool firstOnFailure) {
  Entry entry;
  // A missing table is reported as a lookup failure, so it takes the same path as an unknown id.
  const short code =
      table ? table->GetTypeByID(static_cast<HVServices::ReferenceTypeID>(value), entry.Out())
            : HVServices::kErrNotImplemented;
  if (code != 0 || !entry) {
    if (firstOnFailure) popup.selectItemAtIndex(0);
    // Code 0 without an entry becomes kErrGeneric; an answer of 0 therefore means that an entry
    // was found, though not that its name was among the items.
    return code != 0 ? code : HVServices::kErrGeneric;
  }
  (void)popup.selectItemWithTitle(entryName(*entry));
  return code;
}

}  // namespace

short LoadChangeTextFieldsIntoPopup(pf::PopUpButton& popup, std::int64_t value) {
  popup.removeAllItems();
  addItem(popup, pf::String(u"Select a field..."));
  addItem(popup, pf::String(u"Any Field"));
  Table table = GetReferenceTypeTable();
  // The entry returned by entryNamed is a temporary that lives until the whole call ends, so the
  // raw pointer stays valid during the walk.
  walkEntryFields(entryNamed(table, "Change Text").get(),
                  [&](HVServices::FieldID, const pf::String& name) { addItem(popup, name); });
  // Handled before the lookup, so clearing the selection succeeds even without a table.
  if (value == -1) {
    popup.selectItemAtIndex(-1);
    return 0;
  }
  return selectTypeName(popup, table, value, true);
}

short LoadChangeMoveFieldsIntoPopup(pf::PopUpButton& popup, HVServices::FieldID fieldId,
                                    bool copy) {
  popup.removeAllItems();
  addItem(popup, pf::String(u"Select a field..."));
  Table table = GetReferenceTypeTable();
  // Held in a variable because the entry is needed again below, after the walk, to read the label
  // of fieldId.
  Entry list = entryNamed(table, copy ? "Copy Field" : "Change Move Field");
  walkEntryFields(list.get(),
                  [&](HVServices::FieldID, const pf::String& name) { addItem(popup, name); });
  if (fieldId == -1) {
    popup.selectItemAtIndex(-1);
    return 0;
  }
  // Comes after the -1 case, which needs no entry. The two cases differ only in what they answer,
  // as the pop-up is already filled as far as possible.
  if (!list) return HVServices::kErrNotImplemented;
  Ovalith::CBasePtr<HVServices::IString> label;
  const short code = list->GetFieldLabel(fieldId, label.Out());
  // Selection goes by title: the label read here has to equal a name added by the walk. The answer
  // reports the label lookup, not whether an item matched.
  if (code == 0 && label) (void)popup.selectItemWithTitle(fromUtf8(label->c_str()));
  return code;
}

short LoadSortFieldsIntoPopup(pf::PopUpButton& popup, std::int64_t value) {
  popup.removeAllItems();
  addItem(popup, pf::String(u"None"));
  Table table = GetReferenceTypeTable();
  walkEntryFields(
      entryNamed(table, "Sort").get(),
      [&](HVServices::FieldID id, const pf::String& name) { addItem(popup, name, id); });
  if (value == -1) {
    popup.selectItemAtIndex(-1);
    return 0;
  }
  // Passing false leaves the selection untouched when the type is not found, unlike the loader for
  // "Change Text".
  return selectTypeName(popup, table, value, false);
}

short LoadFieldsIntoPopup(pf::PopUpButton& popup, HVServices::ReferenceTypeID refType, bool append,
                          long index) {
  if (!append) popup.removeAllItems();
  Table table = GetReferenceTypeTable();
  Entry entry;
  // Without a table the entry is still null, so the walk adds nothing and the call goes on to the
  // selection.
  if (table && table->GetTypeByID(refType, entry.Out()) != 0) entry.reset();
  walkEntryFields(entry.get(), [&](HVServices::FieldID id, const pf::String& name) {
    addItem(popup, name, id);
  });
  // The index counts over the whole pop-up, including items kept by append.
  popup.selectItemAtIndex(index);
  return 0;
}

short LoadSpecialFieldsIntoPopup(pf::PopUpButton& popup, const char* entryName, bool append,
                                 HVServices::FieldID fieldId) {
  if (!append) popup.removeAllItems();
  long position = 0;
  long added = 0;
  walkEntryFields(entryNamed(GetReferenceTypeTable(), entryName).get(),
                  [&](HVServices::FieldID id, const pf::String& name) {
                    addItem(popup, name, id);
                    ++added;
                    // Position 0 doubles as "not found yet", so the first match wins if an id
                    // repeats. With one item kept by append and added fields 7, 9 and 12, fieldId
                    // 9 gives position 2, which is its index behind the kept item.
                    if (position == 0 && id == fieldId) position = added;
                  });
  if (fieldId == -1) {
    popup.selectItemAtIndex(-1);
    return 0;
  }
  popup.selectItemAtIndex(position);
  return 0;
}

short LoadRefTypesIntoPopup(pf::PopUpButton& popup, HVServices::ReferenceTypeID refTypeId,
                            const Refloom::RefTypesMap* infos) {
  Table table = GetReferenceTypeTable();
  auto menu = pf::make<pf::Menu>();
  auto titleOf = [](const Refloom::RefTypeInfo& info) {
    return pf::String::fromWide(info.name).value_or(pf::String());
  };
  if (infos) {
    if (infos->empty()) return 0;
    popup.removeAllItems();
    for (std::size_t i = 0; i < infos->size(); ++i) {
      Entry entry;
      if (!table || table->GetTypeAt(static_cast<std::int32_t>(i), entry.Out()) != 0 || !entry)
        continue;
      HVServices::ReferenceTypeID id = 0;
      if (entry->GetID(&id) != 0) continue;
      auto found = infos->find(id);
      // Types the map does not name are left out; the items that remain follow the order of the
      // table, not of the map.
      if (found == infos->end()) continue;
      auto item = pf::make<pf::MenuItem>(titleOf(found->second), pf::Selector(), u"");
      item->setRepresentedObject(pf::Value(static_cast<std::int64_t>(id)));
      menu->addItem(item);
    }
    // The finished menu replaces the old one in one step. The selection has to follow, since it
    // searches the new titles.
    popup.setMenu(menu);
    if (refTypeId != -1)
      if (auto found = infos->find(refTypeId); found != infos->end())
        (void)popup.selectItemWithTitle(titleOf(found->second));
    return 0;
  }
  const std::int32_t count = table ? table->GetCount() : 0;
  // With no types to show the pop-up keeps its earlier items, as it does for an empty map.
  if (count <= 0) return 0;
  popup.removeAllItems();
  for (std::int32_t i = 0; i < count; ++i) {
    Entry entry;
    if (table->GetTypeAt(i, entry.Out()) != 0 || !entry) continue;
    // These items carry no represented object, so here a type can be told only by its title.
    menu->addItem(pf::make<pf::MenuItem>(entryName(*entry), pf::Selector(), u""));
  }
  popup.setMenu(menu);
  if (refTypeId != -1) {
    Entry entry;
    if (table->GetTypeByID(refTypeId, entry.Out()) == 0 && entry)
      (void)popup.selectItemWithTitle(entryName(*entry));
  }
  return 0;
}

namespace {

// Shared by the term list loaders: fills the pop-up with the fields of one type, then selects
// either by field id or by plain index.
short FillFieldsMenu(pf::PopUpButton& popup, HVServices::ReferenceTypeID refType,
                     const pf::String* title, std::int64_t value, bool byId) {
  HVServices::HVResult why = 0;
  Table table = GetReferenceTypeTable(&why);
  HVServices::FailOnError(why);
  Entry entry;
  // The type and its first field are resolved before the pop-up is cleared, so a failure that
  // stops here leaves the old items in place.
  HVServices::FailOnError(table->GetTypeByID(refType, entry.Out()));
  if (!entry) HVServices::FailOnError(HVServices::kErrGeneric);
  HVServices::FieldID field = 0;
  HVServices::FailOnError(entry->GetFirstField(&field));
  popup.removeAllItems();
  // The number 0 cannot be mistaken for a field, because field id 0 ends the walk.
  if (title) addItem(popup, *title, 0);
  long remembered = 0;
  long position = 0;
  short code = 0;
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    code = entry->GetFieldLabel(field, name.Out());
    if (code != 0 || !name) break;
    addItem(popup, fromUtf8(name->c_str()), field);
    ++position;
    // Position is raised before this test, so it counts from 1 and allows for a leading title at
    // index 0. With a title and fields 5 and 8, value 8 is remembered as 2.
    if (byId && value != -1 && remembered == 0 && field == value) remembered = position;
    HVServices::FieldID next = 0;
    code = entry->GetNextField(field, &next);
    if (code != 0) break;
    field = next;
  }
  // Without a remembered position the value itself serves as the index: value 3 with byId false
  // selects item 3. A value of -1 makes no selection call.
  if (value != -1) popup.selectItemAtIndex(remembered != 0 ? remembered : static_cast<long>(value));
  // 0 when the walk reached the end; otherwise the code of the label or next-field call that broke
  // it off.
  return code;
}

}  // namespace

short LoadTermListFieldsIntoPopupExt(pf::PopUpButton& popup, const pf::String* title,
                                     std::int64_t value, bool byId) {
  Table table = GetReferenceTypeTable();
  Entry list = entryNamed(table, "Term List Fields");
  if (!list) HVServices::FailOnError(HVServices::kErrGeneric);
  HVServices::ReferenceTypeID id = 0;
  HVServices::FailOnError(list->GetID(&id));
  // Only the id is passed on; FillFieldsMenu fetches the table and the entry anew.
  return FillFieldsMenu(popup, id, title, value, byId);
}

short LoadTermListFieldsIntoPopup(pf::PopUpButton& popup, const pf::String* title, long index) {
  return LoadTermListFieldsIntoPopupExt(popup, title, index, false);
}

short LoadLinkedFieldsIntoPopup(pf::PopUpButton& popup, Refloom::ITermLists* termLists,
                                std::int16_t, long index) {
  popup.removeAllItems();
  addItem(popup, pf::String(u"<none>"));
  const long count = termLists ? termLists->GetCount() : 0;
  for (long i = 0; i < count; ++i) {
    pf::String title;
    Ovalith::CBasePtr<Refloom::ITermList> list;
    if (termLists->GetTermList(static_cast<std::int16_t>(i), list.Out()) == 0 && list) {
      Ovalith::CBasePtr<HVServices::IWideString> name;
      if (list->GetName(name.Out()) == 0 && name)
        title = pf::String::fromWide(name->c_str()).value_or(pf::String());
    }
    addItem(popup, title);
  }
  if (index != -1 && index <= count) popup.selectItemAtIndex(index);
  return 0;
}

namespace {

// Fills a pop-up with one of the connection service's lists; an empty list leaves the
// pop-up as it was.
short LoadConnectionListIntoPopup(
    pf::PopUpButton& popup,
    const std::function<HVServices::HVResult(Refloom::IConnectionService&,
                                             HVServices::IWideStringList**)>& get) {
  Refloom::IConnectionService* connections = GetConnectionService();
  if (!connections) return 0;
  Ovalith::CBasePtr<HVServices::IWideStringList> names;
  HVServices::FailOnError(get(*connections, names.Out()));
  // Tested before the pop-up is cleared, so an empty answer cannot wipe out the items already
  // there.
  if (!names || names->size() == 0) return 0;
  popup.removeAllItems();
  for (std::uint32_t i = 0; i < names->size(); ++i) {
    // A null name becomes a blank item, which keeps item positions equal to list positions.
    const wchar_t* name = names->item(static_cast<std::int32_t>(i));
    addItem(popup, pf::String::fromWide(name ? name : L"").value_or(pf::String()));
  }
  return 0;
}

}  // namespace

short LoadEncodingsIntoPopup(pf::PopUpButton& popup, bool forImport) {
  return LoadConnectionListIntoPopup(
      popup, [forImport](Refloom::IConnectionService& service, HVServices::IWideStringList** out) {
        return service.GetEncodingList(forImport, out);
      });
}

short LoadRecordSyntaxesIntoPopup(pf::PopUpButton& popup) {
  return LoadConnectionListIntoPopup(
      popup, [](Refloom::IConnectionService& service, HVServices::IWideStringList** out) {
        return service.GetRecordSyntaxList(out);
      });
}
