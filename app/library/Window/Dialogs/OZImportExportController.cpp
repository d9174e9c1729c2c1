/*
 * Supplies the extra controls of the import and export file panels and turns the import choices
 * into a request. registerNibs stores the recipe for the views, and create runs it and keeps the
 * result alive. An import goes from doModal through GetDefaults, the panel and getImportSpec to
 * the library document, and the choices are saved on the way. Filters, connections and styles
 * picked in separate pickers come back as notifications, whose handlers add the name to the right
 * pop-up and select it. Much of the code relies on item positions in these pop-ups, so menu order,
 * index tables and tags must change together.
 */
#include "app/library/Window/Dialogs/OZImportExportController.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Refloom/ImportTypes.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/core/Window/Services/LibraryDocumentRequests.h"
#include "app/library/ImportFilterLookup.h"
#include "app/styles/StyleMgrFactory.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

namespace {

namespace T = Refloom::ImportType;

constexpr const char* kDefaultImportOption = "defaultImportOption";
constexpr const char* kDefaultDuplicates = Controller::ImportSpec::kDuplicatesDefault;
constexpr const char* kDefaultTextTranslation = "defaultTextTranslation";
constexpr const char* kExportStyle = "ExportStyle";
constexpr const char* kFilterSelectionChanged = "FilterSelectionChanged";
constexpr const char* kConnectionSelectionChanged = "ConnectionSelectionChanged";
constexpr const char* kStyleSelectionChanged = "StyleSelectionChanged";
// Must stay the same text as the entry in classMethods, since the menu items are dispatched by
// this name.
const pf::Selector kOnImportOptions("onImportOptions:");

using Common::localized;

std::wstring wide(const pf::String& text) {
  return Common::WideText(text);
}

// The name a notification carries as its object; none for an empty or missing one.
std::optional<pf::String> chosenName(const pf::Notification& notification) {
  const pf::Value& object = notification.object();
  if (!object.isString() || object.stringValue().empty()) return std::nullopt;
  return pf::String::fromUtf8(object.stringValue());
}

// What the built-in import options (indices 0 to 9) ask of a request.
struct BuiltInOption {
  std::int64_t type;
  bool folderGroups;
  bool noFullText;
};
// Indexed directly by the selected menu position, so the rows must keep the order of the titles in
// registerNibs. Index 4, for example, is "RIS File" there and T::kRIS here.
constexpr BuiltInOption kBuiltIn[] = {
    {T::kRecordXml, false, true},      {T::kRecordXml, true, true}, {T::kOtherLibrary, false, true},
    {T::kBibTeX, false, false},        {T::kRIS, false, false},     {T::kMedline, false, false},
    {T::kCitationIndex, false, false}, {T::kRefer, false, false},   {T::kAnyFile, false, false},
    {T::kRecordXmlFile, false, false}};
// Catches a row added or dropped without moving kLastBuiltInOption. It cannot notice rows that are
// merely swapped.
static_assert(std::size(kBuiltIn) == OZImportExportController::kLastBuiltInOption + 1);

// The extensions an export writes, by the index of its file type.
constexpr const char* kExportExtensions[] = {"txt", "rtf", "htm", "xml", "ris", "bib"};

}  // namespace

// The nib name must have been registered through registerNibs before this is called.
pf::Ref<OZImportExportController> OZImportExportController::create() {
  auto controller = pf::make<OZImportExportController>();
  pf::NibObjects loaded = pf::NibRegistry::shared().load(kNibName, *controller);
  if (!loaded) return {};
  // The outlets are weak, so the controller has to take over the loaded objects here; otherwise
  // the views would lose their owner when this function returns.
  controller->m_nibObjects = std::move(loaded.objects);
  return controller;
}

OZImportExportController::OZImportExportController() = default;

OZImportExportController::~OZImportExportController() {
  // The observers are lambdas holding a bare this pointer, so they must be gone before the object
  // is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

pf::String OZImportExportController::exportStyle() const {
  return m_stylePopup ? m_stylePopup->titleOfSelectedItem() : pf::String();
}

// Finds its item by the tag that GetDefaults sets, so it has an effect only once that has run. The
// result is dropped because validateMenuItem is called here for its changes to the menu.
void OZImportExportController::validateOtherFilters() {
  if (pf::MenuItem* item =
          m_importOptions ? m_importOptions->menu()->itemWithTag(kOtherFiltersTag) : nullptr)
    (void)validateMenuItem(*item);
}

// --- import

void OZImportExportController::doModal(pf::Document* document) {
  auto* library = dynamic_cast<LibraryDocumentRequests*>(document);
  // A null document and one that does not take library requests both end here, before a panel is
  // built.
  if (!library) return;
  auto panel = pf::make<pf::OpenPanel>();
  const pf::String title = localized("Import");
  panel->setTitle(title);
  panel->setPrompt(title);
  if (m_importAccessoryView)
    panel->setAccessoryView(pf::Ref<pf::View>(m_importAccessoryView.get()));
  panel->setCanChooseDirectories(true);
  // Has to come before the panel runs, so that the pop-ups show the stored choices and the current
  // favourite filters when they appear.
  GetDefaults();
  // The panel is the document window's sheet; it answers as a modal run does.
  if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return;
  // Reading the choices also stores them, so a cancelled panel, which returned above, leaves the
  // defaults untouched.
  Controller::ImportSpec spec = getImportSpec();
  // Only the first chosen URL is used. One without a file path leaves spec.path as ImportSpec set
  // it.
  if (auto path = panel->URLs().front().filePath()) spec.path = Common::WidePath(*path);
  panel->orderOut(nullptr);
  (void)library->DoImport(&spec);
}

// Saves the current choices, then translates the pop-up positions into a request. It can be called
// without the panel, and each missing pop-up simply leaves its part of the request at the initial
// value.
Controller::ImportSpec OZImportExportController::getImportSpec() {
  SetDefaults();
  Controller::ImportSpec spec;
  // The preference is synchronised first, so that the folder read on the next line is the current
  // one. That folder is the fallback when no filter or connection file is found below.
  Common::Preferences::strFiltersFolder.Synch();
  spec.filter = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  // With no pop-up or no selection the index is -1, which matches neither branch, so importOption
  // keeps its initial value.
  const long index = m_importOptions ? m_importOptions->indexOfSelectedItem() : -1;
  if (index > kLastBuiltInOption) {
    // A filter, or the connection chosen last, whose file reads the records; without its
    // file the filters folder stays.
    const std::wstring name = wide(m_importOptions->itemTitleAtIndex(index));
    // A chosen connection is recognised only by being the last item, where
    // doConnectionSelectionChanged puts it. In the menu as loaded, with 14 items, a connection
    // lands at index 14 of then 15 items, and 14 == 15 - 1 holds. An inserted filter sits before
    // the connection chooser, so it is never last.
    const bool connection = index == m_importOptions->numberOfItems() - 1;
    if (std::optional<std::wstring> path =
            connection ? Controller::FindConnectionFile(name) : Controller::FindImportFilter(name))
      spec.filter = *path;
    spec.importOption = T::kFilter;
  } else if (index >= 0) {
    // Indices 0 to 9 reach this line, which is the full range of kBuiltIn. The full text search is
    // only ever switched off here; the other rows keep the value ImportSpec starts with.
    const BuiltInOption& option = kBuiltIn[index];
    spec.importOption = option.type;
    spec.createFolderGroups = option.folderGroups;
    if (option.noFullText) spec.findFullTextAfterImport = false;
  }
  // No selection gives -1, which is raised to 0, the first entry "Import All".
  if (m_duplicates) spec.duplicates = std::max<long>(0, m_duplicates->indexOfSelectedItem());
  if (m_textTranslation && m_textTranslation->selectedItem())
    spec.textTranslation = wide(m_textTranslation->titleOfSelectedItem());
  spec.includeSubfolders = true;
  return spec;
}

void OZImportExportController::GetDefaults() {
  // The encodings must be in the pop-up before the stored translation index is selected further
  // down.
  if (m_textTranslation) (void)LoadEncodingsIntoPopup(*m_textTranslation.get(), true);
  if (m_importOptions) {
    if (pf::MenuItem* item = m_importOptions->itemAtIndex(kOtherFiltersTag))
      item->setTag(kOtherFiltersTag);
    if (pf::MenuItem* item = m_importOptions->itemAtIndex(kConnectionsTag))
      item->setTag(kConnectionsTag);
    // The order matters: validateOtherFilters looks its item up by the tags just set, and the
    // favourites it inserts must be present before a stored filter title can be selected.
    validateOtherFilters();
    _selectDefaultFilter();
  }
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  // The presence test keeps a missing key apart from a stored 0, so without a stored value the
  // pop-up keeps its selection.
  if (m_duplicates && defaults.objectForKey(kDefaultDuplicates))
    m_duplicates->selectItemAtIndex(static_cast<long>(defaults.integerForKey(kDefaultDuplicates)));
  if (m_textTranslation && defaults.objectForKey(kDefaultTextTranslation))
    m_textTranslation->selectItemAtIndex(
        static_cast<long>(defaults.integerForKey(kDefaultTextTranslation)));
}

// Also serves as the way back when a picker ends without a name: the selection moves from the
// chooser item to the option stored by the last SetDefaults.
void OZImportExportController::_selectDefaultFilter() {
  if (!m_importOptions) return;
  if (auto title = Refloom::ApplicationUserDefaults().stringForKey(kDefaultImportOption))
    if (auto name = pf::String::fromUtf8(*title)) (void)m_importOptions->selectItemWithTitle(*name);
}

// The import option is stored by title, because inserted filters shift the indices behind them.
// Duplicates and text translation are stored by index, so reordering those pop-ups changes what a
// stored value means.
void OZImportExportController::SetDefaults() {
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  if (m_importOptions && m_importOptions->selectedItem())
    (void)defaults.setString(kDefaultImportOption,
                             m_importOptions->titleOfSelectedItem().utf8().value_or(""));
  if (m_duplicates)
    (void)defaults.setInteger(kDefaultDuplicates, m_duplicates->indexOfSelectedItem());
  if (m_textTranslation)
    (void)defaults.setInteger(kDefaultTextTranslation, m_textTranslation->indexOfSelectedItem());
}

// Does its work only while one of the two flags is raised, and lowers each flag afterwards, so
// repeated validation does not insert the favourites again or remove a connection just added. Both
// flags start raised, and the picker handlers raise them again.
bool OZImportExportController::validateMenuItem(pf::MenuItem& item) {
  if (item.tag() != kOtherFiltersTag || !m_importOptions) return true;
  pf::Menu& menu = *m_importOptions->menu();
  if (m_needUpdateFiltersMenu) {
    // Positions are looked up by tag, because filters inserted earlier have moved the connection
    // chooser away from index 13.
    const long after = menu.indexOfItemWithTag(kOtherFiltersTag);
    const long connections = menu.indexOfItemWithTag(kConnectionsTag);
    // The two positions passed are the filter chooser and the separator in front of the connection
    // chooser, 11 and 12 in the menu as loaded.
    if (after >= 0 && connections > after)
      FilterDocumentFactory::shared().insertFavoritesIntoMenu_aMenu_after_before_action(
          this, &menu, after, connections - 1, kOnImportOptions);
    m_needUpdateFiltersMenu = false;
  }
  if (m_needUpdateConnectionsMenu) {
    // Looked up afresh, since the insertion above may have moved the chooser. What follows it is
    // the connection chosen before: with the chooser at 13 and 15 items, item 14 is removed, while
    // with 14 items nothing follows and nothing is removed.
    const long connections = menu.indexOfItemWithTag(kConnectionsTag);
    if (connections >= 0 && connections + 1 < menu.numberOfItems())
      m_importOptions->removeItemAtIndex(connections + 1);
    m_needUpdateConnectionsMenu = false;
  }
  return true;
}

// Shared action of the import options. Only the two choosers carry a tag handled here and open a
// picker; for the others the selection itself is enough, as getImportSpec reads it later.
void OZImportExportController::onImportOptions(pf::Object*) {
  if (!m_importOptions) return;
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  switch (m_importOptions->selectedTag()) {
    case kConnectionsTag:
      // Removing the observer before adding it keeps a single registration however often the
      // chooser is picked, so one answer from the picker is handled once.
      centre.removeObserver(this, kConnectionSelectionChanged);
      centre.addObserver(this, kConnectionSelectionChanged, pf::Value(),
                         [this](const pf::Notification& n) { doConnectionSelectionChanged(n); });
      ContentManagerFactory::shared().showConnectionPicker(this);
      break;
    case kOtherFiltersTag:
      centre.removeObserver(this, kFilterSelectionChanged);
      centre.addObserver(this, kFilterSelectionChanged, pf::Value(),
                         [this](const pf::Notification& n) { doFilterSelectionChanged(n); });
      ContentManagerFactory::shared().showFilterPicker(this);
      break;
    default:
      break;
  }
}

void OZImportExportController::doFilterSelectionChanged(const pf::Notification& notification) {
  if (!m_importOptions) return;
  const std::optional<pf::String> name = chosenName(notification);
  if (!name) {
    _selectDefaultFilter();
    return;
  }
  // Raising the flag makes the validation insert the favourites again, so the title search below
  // works on the refreshed list.
  m_needUpdateFiltersMenu = true;
  validateOtherFilters();
  if (m_importOptions->selectItemWithTitle(*name)) return;
  // A filter the favourites do not hold yet still serves this import: it goes after them.
  pf::Menu& menu = *m_importOptions->menu();
  const long connections = menu.indexOfItemWithTag(kConnectionsTag);
  // In the menu as loaded the connection chooser is at 13, so the filter goes in at 12. The
  // separator moves to 13 and the chooser to 14, and the new item is still on the filter side.
  const long at = connections > 0 ? connections - 1 : menu.numberOfItems();
  menu.insertItemWithTitle(*name, kOnImportOptions, {}, at)->setTarget(this);
  m_importOptions->selectItemAtIndex(at);
}

void OZImportExportController::doConnectionSelectionChanged(const pf::Notification& notification) {
  if (!m_importOptions) return;
  const std::optional<pf::String> name = chosenName(notification);
  if (!name) {
    _selectDefaultFilter();
    return;
  }
  // The older connection must go before the new one is appended. If the validation ran after the
  // append, it would remove the item right behind the chooser, which is the new connection itself
  // when there was no older one.
  m_needUpdateConnectionsMenu = true;
  validateOtherFilters();
  m_importOptions->menu()->addItemWithTitle(*name);
  // The last place is what marks the item as a connection for getImportSpec, so nothing may be
  // added behind it.
  m_importOptions->selectItemAtIndex(m_importOptions->numberOfItems() - 1);
}

// --- export

void OZImportExportController::GetDefaultsForExport() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  // Registered again on each call without piling up, and before the pop-up is tested, so that
  // style choices are heard from the time the export defaults are loaded.
  centre.removeObserver(this, kStyleSelectionChanged);
  centre.addObserver(this, kStyleSelectionChanged, pf::Value(),
                     [this](const pf::Notification& n) { doStyleSelectionChanged(n); });
  if (!m_stylePopup) return;
  // The style chooser stays first, offered only where a picker exists; the favourite
  // styles follow it.
  m_stylePopup->setAutoenablesItems(false);
  if (pf::MenuItem* chooser = m_stylePopup->itemAtIndex(0))
    chooser->setEnabled(ContentManagerFactory::shared().hasStylePicker());
  // Emptied from the end down to the chooser, so calling this again rebuilds the list and does not
  // double the favourites.
  while (m_stylePopup->numberOfItems() > 1)
    m_stylePopup->removeItemAtIndex(m_stylePopup->numberOfItems() - 1);
  for (const pf::String& style : StyleMgrFactory::shared().getFavorites())
    if (!style.empty()) m_stylePopup->addItemWithTitle(style);
  if (auto title = Refloom::ApplicationUserDefaults().stringForKey(kExportStyle))
    if (auto name = pf::String::fromUtf8(*title)) (void)m_stylePopup->selectItemWithTitle(*name);
  // Without a style kept for exports (or one that is gone) the pop-up opens on the current
  // style, never on the chooser: an export always names a style.
  if (m_stylePopup->indexOfSelectedItem() < 1) {
    const pf::String& current = StyleMgrFactory::shared().currentStyle();
    if (current.empty()) return;
    // The current style need not be a favourite, so it is added when the list lacks it.
    if (m_stylePopup->indexOfItemWithTitle(current) < 1) m_stylePopup->addItemWithTitle(current);
    (void)m_stylePopup->selectItemWithTitle(current);
  }
}

// No method of this class calls this, unlike SetDefaults on the import side, so the style is kept
// only if the code that runs the export calls it.
void OZImportExportController::SetDefaultsForExport() {
  if (!m_stylePopup || !m_stylePopup->selectedItem()) return;
  (void)Refloom::ApplicationUserDefaults().setString(kExportStyle,
                                                     exportStyle().utf8().value_or(""));
}

void OZImportExportController::onFileTypeChanged(pf::Object*) {
  if (!m_saveFileAsType || !m_exportAccessoryView) return;
  const long index = m_saveFileAsType->indexOfSelectedItem();
  // The save panel is reached through the window that holds the accessory view, so a change has an
  // effect only while the view sits in such a panel.
  auto* panel = dynamic_cast<pf::SavePanel*>(m_exportAccessoryView->window());
  if (!panel || index < 0 || index >= static_cast<long>(std::size(kExportExtensions))) return;
  // The index is shared with the file type titles in registerNibs: choosing the third, "HTML
  // (htm)", gives index 2 and the extension "htm".
  panel->setAllowedFileTypes({kExportExtensions[index]});
}

void OZImportExportController::onExportStyleChanged(pf::Object*) {
  if (!m_stylePopup) return;
  const long index = m_stylePopup->indexOfSelectedItem();
  // The chooser at 0 is no style, so its title must not be posted as one. A real style is
  // announced to all observers, which include this object once GetDefaultsForExport has run.
  if (index == 0) {
    if (ContentManagerFactory::shared().hasStylePicker())
      ContentManagerFactory::shared().showStylePicker(this);
    return;
  }
  if (index > 0)
    pf::NotificationCenter::defaultCenter().post(kStyleSelectionChanged,
                                                 pf::Value(exportStyle().utf8().value_or("")));
}

void OZImportExportController::doStyleSelectionChanged(const pf::Notification& notification) {
  if (!m_stylePopup) return;
  const std::optional<pf::String> title = chosenName(notification);
  // A picker closed without a name would leave the chooser selected, so the default style is
  // selected in its place.
  if (!title) {
    (void)m_stylePopup->selectItemWithTitle(StyleMgrFactory::shared().defaultStyleName());
    return;
  }
  // Position 0 counts as missing, because only the chooser lives there.
  if (m_stylePopup->indexOfItemWithTitle(*title) <= 0)
    m_stylePopup->menu()->addItemWithTitle(*title);
  const long at = m_stylePopup->menu()->indexOfItemWithTitle(*title);
  // If the lookup stops at the chooser because a style has the same title, at is 0 and the last
  // item, the one just added, is selected instead.
  m_stylePopup->selectItemAtIndex(at > 0 ? at : m_stylePopup->numberOfItems() - 1);
}

// --- views

void OZImportExportController::registerNibs(pf::NibRegistry& nibs) {
  // Only stores the builder; it runs when create loads this name, with the controller being
  // created as owner.
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZImportExportController>();
    auto titled = [](const char* key) { return localized(key); };
    // Each pop-up has its label to its left.
    auto label = [&](pf::View& view, double y, const char* key) {
      // The label ends at 16 + 126 = 142, six units before the pop-ups at 148, and y is the same
      // value as that of its pop-up.
      auto text = nib.make<pf::TextField>(pf::Rect(16, y + 2, 126, 20), titled(key));
      text->setEditable(false);
      view.addSubview(text);
    };

    // The export accessory.
    auto exportView = nib.make<pf::View>(pf::Rect(0, 0, 420, 96));
    auto selectedOnly =
        nib.make<pf::Button>(pf::Rect(16, 64, 388, 20), titled("Export selected references only"));
    selectedOnly->setButtonType(pf::ButtonType::Switch);
    auto fileType = nib.make<pf::PopUpButton>(pf::Rect(148, 36, 256, 24));
    // Same order as kExportExtensions, which onFileTypeChanged indexes with the selected position.
    fileType->addItemsWithTitles({titled("Text File (txt)"), titled("Rich Text Format (rtf)"),
                                  titled("HTML (htm)"), titled("XML (xml)"), titled("RIS (ris)"),
                                  titled("BibTeX (bib)")});
    fileType->setTarget(&owner);
    fileType->setAction(pf::Selector("onFileTypeChanged:"));
    auto style = nib.make<pf::PopUpButton>(pf::Rect(148, 8, 256, 24));
    // Must remain the first item: the export methods treat index 0 as the chooser and anything
    // above it as a style.
    style->addItemWithTitle(titled("Select Another Style..."));
    style->setTarget(&owner);
    style->setAction(pf::Selector("onExportStyleChanged:"));
    exportView->addSubviews({selectedOnly, fileType, style});
    label(*exportView, 36, "Format:");
    label(*exportView, 8, "Output Style:");

    // The import accessory: the options by index (their meanings are fixed), a separator,
    // the filter chooser (11), a separator, the connection chooser (13).
    auto importView = nib.make<pf::View>(pf::Rect(0, 0, 420, 96));
    auto options = nib.make<pf::PopUpButton>(pf::Rect(148, 64, 256, 24));
    pf::Menu& menu = *options->menu();
    // These ten titles take indices 0 to 9 and pair with the rows of kBuiltIn. The separator after
    // them takes 10, which puts the filter chooser at 11 as kOtherFiltersTag expects.
    for (const char* key : {"PDF File or Folder", "PDF Folder with Groups", "Refloom Library",
                            "BibTeX File", "RIS File", "MEDLINE File", "Citation Index File",
                            "Refer File", "Any Supported File", "Record XML File"})
      menu.addItemWithTitle(titled(key), kOnImportOptions)->setTarget(&owner);
    menu.addItem(pf::MenuItem::separatorItem());
    menu.addItemWithTitle(titled("Other Filters..."), kOnImportOptions)->setTarget(&owner);
    menu.addItem(pf::MenuItem::separatorItem());
    menu.addItemWithTitle(titled("Use Connection File..."), kOnImportOptions)->setTarget(&owner);
    // Index 8 is "Any Supported File", the option shown until a stored one is selected.
    options->selectItemAtIndex(8);
    auto dupes = nib.make<pf::PopUpButton>(pf::Rect(148, 36, 256, 24));
    // The position is itself the value passed on in spec.duplicates, so "Discard Duplicates" means
    // 1.
    dupes->addItemsWithTitles({titled("Import All"), titled("Discard Duplicates"),
                               titled("Import into Duplicates Library")});
    auto translation = nib.make<pf::PopUpButton>(pf::Rect(148, 8, 256, 24));
    translation->addItemWithTitle(titled("No Translation"));
    importView->addSubviews({options, dupes, translation});
    label(*importView, 64, "Import Option:");
    label(*importView, 36, "Duplicates:");
    label(*importView, 8, "Text Translation:");

    // The views are captured by value, which holds them until the weak outlets are set; after that
    // they live through m_nibObjects.
    nib.connect([&owner, exportView, selectedOnly, fileType, style, importView, options, dupes,
                 translation] {
      owner.m_exportAccessoryView = exportView;
      owner.m_exportSelectedReferences = selectedOnly;
      owner.m_saveFileAsType = fileType;
      owner.m_stylePopup = style;
      owner.m_importAccessoryView = importView;
      owner.m_importOptions = options;
      owner.m_duplicates = dupes;
      owner.m_textTranslation = translation;
    });
    return true;
  });
}

// The names must match the selectors given to the controls in registerNibs. The table is built
// once, on first use, on top of the one of pf::Object.
const pf::MethodTable& OZImportExportController::classMethods() {
  static const auto t =
      pf::MethodTable::of<OZImportExportController>(pf::Object::classMethods())
          .action("onImportOptions:", &OZImportExportController::onImportOptions)
          .action("onFileTypeChanged:", &OZImportExportController::onFileTypeChanged)
          .action("onExportStyleChanged:", &OZImportExportController::onExportStyleChanged)
          .method("validateMenuItem:", &OZImportExportController::validateMenuItem);
  return t;
}

const pf::MethodTable& OZImportExportController::methods() const {
  return classMethods();
}
