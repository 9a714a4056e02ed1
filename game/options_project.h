// The registry options of the game: the graphics archive, the internet switches, the language,
// the date of the last automatic update check, and the program folder published for other
// programs of the same maker. They live in the registry store under the current user's key
// "\SOFTWARE\<company>\", section <product>, and are read once at start-up and written once
// at shutdown.
//
// Owns: the option values (TOptionsProject), the last-update date and the installed version
// text. Dates are whole days of the TDateTime kind (days since 1899-12-30, 0 = clear) and
// are stored as "yyyy-mm-dd" whatever the user's locale.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TOptionsProject {
  uint8_t CheckInternet = 0;   // the internet services may be used
  uint8_t LibraryPresent = 0;  // the internet library is bound (not stored)
  uint8_t InsertTopList = 0;   // stored and edited only
  uint8_t AutoUpDate = 0;      // automatic update check at start-up
  uint8_t PlayAVI = 1;         // switched off at start-up, so always saved as 0
  std::string Bif;             // file name of the main archive
  std::string Language;        // language asked for; saved as the language of the run
};

// Registry value names.
namespace options_names {
inline constexpr std::string_view kBif = "Bif";
inline constexpr std::string_view kCheckInternet = "CheckInternet";
inline constexpr std::string_view kInsertTopList = "InsertTopList";
inline constexpr std::string_view kAutoUpDate = "AutoUpDate";
inline constexpr std::string_view kPlayAVI = "PlayAVI";
inline constexpr std::string_view kLanguage = "Language";
inline constexpr std::string_view kDateLastUpData = "DateLastUpData";
inline constexpr std::string_view kCurrentVersion = "CurrentVersion";
// The internet service's host (a setting the program only reads; "" = the built-in host).
inline constexpr std::string_view kServiceHost = "ServiceHost";
}  // namespace options_names

// "yyyy-mm-dd" of a TDateTime's day; "" for 0 (clear).
std::string DateToText(double date);
// The day of a "yyyy-mm-dd" text; false (date untouched) for anything else.
bool TextToDate(std::string_view text, double& date);

// The options store of one program: its registry key, the option record and what sits beside
// it. Failures never leave these operations: they fall back and go to the log.
class TProjectOptions {
 public:
  using LogProc = std::function<void(const std::string& tag, const std::string& text)>;

  // databasePath "" = the registry store's default database.
  TProjectOptions(std::string company, std::string product, std::string databasePath = {});

  void SetLog(LogProc log) { log_ = std::move(log); }
  // Day of "today" for the update date (tests fix it); defaults to the local date.
  void SetToday(std::function<double()> today) { today_ = std::move(today); }

  // Reads the options with their defaults; the last-update date only when both internet
  // switches are on. A store that cannot be read gives the fallback values.
  void LoadOptionsProject();
  // Writes the options; `runLanguage` is the language of the run ("" when start-up never
  // settled it: the language read at start-up is kept then). Sets the last-update date to
  // today when both internet switches are on.
  void SaveOptionsProject(const std::string& runLanguage);
  // Publishes the program folder under `valueName` in the `product` section of
  // "\SOFTWARE\<company>\" and reads the installed version text from there.
  void SetProjectDir(const std::string& company, const std::string& product,
                     const std::string& folder, const std::string& valueName);

  TOptionsProject Options;
  double DateLastUpData = 0;   // TDateTime day, 0 = clear
  std::string CurrentVersion;  // installed version text
  std::string ServiceHost;     // the internet service's host setting, "" = built in

  // "\SOFTWARE\<company>\"
  static std::string CompanyKey(const std::string& company);

 private:
  void Log(const char* tag, const std::exception& e);

  std::string company_;
  std::string product_;
  std::string databasePath_;
  LogProc log_;
  std::function<double()> today_;
};
