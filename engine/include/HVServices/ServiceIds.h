#pragma once

#include <cstdint>

namespace HVServices {

// Ids of the request's GetService lookups.
namespace ServiceID {
inline constexpr std::int32_t kDatabase = 0;           // IDatabaseService
inline constexpr std::int32_t kGeneral = 1;            // IGeneralService
inline constexpr std::int32_t kFormat = 2;             // IFormatService
inline constexpr std::int32_t kProgress = 4;           // IProgress, owned by the engine
inline constexpr std::int32_t kImportTranslation = 6;  // text translation for imports
inline constexpr std::int32_t kXPathParser = 9;        // IXPathParser
}  // namespace ServiceID

// Ids of the request's GetExtension lookups.
namespace ExtensionID {
inline constexpr std::int32_t kRecordParser = 100;       // Refloom::IRecordParser
inline constexpr std::int32_t kReferenceType = 101;      // IReferenceType
inline constexpr std::int32_t kDatabaseExtension = 102;  // Refloom::IDatabaseExtension
inline constexpr std::int32_t kIdle = 103;               // IIdleExtension
inline constexpr std::int32_t kUIServices = 104;         // Refloom::IUIServicesExtension
inline constexpr std::int32_t kRecordList = 105;         // Refloom::IRecordListExtension
inline constexpr std::int32_t kFilter = 106;             // Refloom::IFilterService
inline constexpr std::int32_t kConnection = 107;         // Refloom::IConnectionService
inline constexpr std::int32_t kImporter = 108;           // record import, with service 6
inline constexpr std::int32_t kPaperScan = 109;          // scanned paper
inline constexpr std::int32_t kTransform = 110;          // Refloom::ISpecialTransformService
inline constexpr std::int32_t kFormatRecordList = 113;   // Refloom::IFormatRecordListService
inline constexpr std::int32_t kPrefs = 114;         // Refloom::IPrefsService, the application's
inline constexpr std::int32_t kRegister = 115;      // IRegisterService
inline constexpr std::int32_t kGroupStamps = 116;   // group record stamps
inline constexpr std::int32_t kGroups = 117;        // groups extension
inline constexpr std::int32_t kPdfFile = 118;       // Refloom::IPdfFileService
inline constexpr std::int32_t kRecordFigure = 119;  // Refloom::IRecordFigureExtension
inline constexpr std::int32_t kAttachmentsCursor = 120;    // Refloom::IAttachmentsCursorExtension
inline constexpr std::int32_t kAutoComplete = 128;         // Refloom::IAutoCompleteParser
inline constexpr std::int32_t kRemoteDatabase = 129;       // Refloom::IRemoteDatabases
inline constexpr std::int32_t kWordLists = 130;            // case and sort stop lists
inline constexpr std::int32_t kDatabaseScrap = 131;        // Refloom::IDatabaseScrap
inline constexpr std::int32_t kNotifyChangedRecord = 134;  // Refloom::INotifyChangedRecord
inline constexpr std::int32_t kParsePDFTask =
    135;  // factory of Refloom::IParsePDFTask, the application's
inline constexpr std::int32_t kNotifyChangedStyles = 136;  // Refloom::INotifyChangedStylesService
inline constexpr std::int32_t kCitationInsertion = 137;    // cite records in the word processor
}  // namespace ExtensionID

}  // namespace HVServices
