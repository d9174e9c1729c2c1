#pragma once

#include "app/content/Window/ContentFileInfo.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"

class ContentManagerConntroller;

// The managers and pickers of output styles, import filters and connection files, and the
// checks of their folders. One manager window per kind, kept once shown; a picker lives
// for one modal run and hands its choice back as the kind's "…SelectionChanged" (the
// chosen name, or nothing on Cancel) before the call returns. Nothing opens while the
// kind's folder cannot be used.
class ContentManagerFactory : public pf::Object {
 public:
  // The current runtime's instance, made on first use.
  static ContentManagerFactory& shared();

  void showStyleManager(pf::Object* sender);
  void showFilterManager(pf::Object* sender);
  void showConnectionManager(pf::Object* sender);
  void showStylePicker(pf::Object* sender);
  void showFilterPicker(pf::Object* sender);
  void showConnectionPicker(pf::Object* sender);
  // Every command of the factory is always enabled.
  bool hasStylePicker() const { return true; }

  // With skip, YES at once. Otherwise hands the folder of the preference (made when it is
  // missing) to the engine's service; a folder it refuses is said so (alert) and is NO.
  bool SetConnectionFolder_on(bool alert, bool skip);
  bool SetFilterFolder_on(bool alert, bool skip);
  // The shipped styles must exist (else "StyleFolderInvalid" with alert, and NO); with
  // skip that is all, otherwise the style cache is brought up to date for the user's folder.
  bool SetStyleFolder_on(bool alert, bool skip);

  // The manager of a kind once shown, else null.
  ContentManagerConntroller* manager(ContentDataMode mode) const;

  // The controller given (none: a new manager of the kind), shown; the one shown.
  pf::Ref<ContentManagerConntroller> showManager_controller_dataMode(
      pf::Object* sender, pf::Ref<ContentManagerConntroller> controller, ContentDataMode mode);
  // A new picker of the kind, without title-bar buttons, run modally to its end.
  void showPicker_dataMode(pf::Object* sender, ContentDataMode mode);

  const pf::MethodTable& methods() const override;

 private:
  bool checkFolder(ContentDataMode mode);
  void showManager(ContentDataMode mode);
  void showPicker(ContentDataMode mode);

  pf::Ref<ContentManagerConntroller> m_managers[3];
};
