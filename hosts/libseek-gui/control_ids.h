// The window classes and control IDs of libseek-gui: the program's and its
// tests', which find the controls by them.
#pragma once

namespace libseek_gui {

constexpr char kMainWindowClass[] = "LibseekGuiMain";
constexpr char kPreviewWindowClass[] = "LibseekGuiPreview";
constexpr char kErrorsWindowClass[] = "LibseekGuiErrors";

enum ControlId : int {
  // Esc and the Cancel button share the dialog manager's IDCANCEL.
  kCancelId = 2,
  kLibrariesId = 100,
  kAddFilesId,
  kAddFolderId,
  kRemoveLibraryId,
  kFindId,
  kMatchCaseId,
  kWholeWordId,
  kIgnoreCommentsId,
  kRegexId,
  kEntryGlobId,
  kEntryTypeId,
  kSearchId,
  kReplaceTextId,
  kPreviewId,
  kProgressId,
  kResultsId,
  kSourceId,
  kHierarchyId,
  kStatusId,
  kSubfoldersId,
  kSaveResultsId,
  kShowErrorsId,
  kEditSourceId,
  kSaveSourceId,
  kLabelGlobId,
  kFamilyScopeId,  // In class / Descendants of
  kFamilyClassId,
  // The replace preview
  kChangesId = 200,
  kDiffId,
  kMessagesId,
  kApplyId,
  kUndoId,
  // The errors list
  kErrorsId = 250,
  // Commands with no control of their own
  kFocusFindCommand = 300,
  kFocusReplaceCommand,
  kNextMatchCommand,
  kPreviousMatchCommand,
  // The results' context menu; Copy is Ctrl+C in the list too.
  kCopyCommand,
  kCopyEntryNameCommand,
  kOpenSourceCommand,
  kShowHierarchyCommand,
  kSaveEntrySourceCommand,
  // Ctrl+1 to Ctrl+5: sorts the results by that column, as a click on its
  // header does; again, the other way round.
  kSortByFirstColumnCommand = 310,
};

// The results list's columns, in order.
enum ResultColumn : int { kLibraryColumn, kEntryColumn, kLabelColumn, kLineNumberColumn, kLineColumn, kColumnCount };

}  // namespace libseek_gui
