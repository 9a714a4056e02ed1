/*
 * Converts whole-day TDateTime values to and from "yyyy-mm-dd" text and moves the option record
 * between memory and the registry store. Loading and saving open the same company key and product
 * section, so the values written at shutdown are what the next start reads. The update date passes
 * through the two text converters, and only when both internet switches are on. Each registry
 * operation catches its own standard exceptions and hands them to Log.
 */
#include "game/options_project.h"

#include <cstdio>
#include <exception>

#include "game/exception_log.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/registry.h"

namespace {

// TDateTime day 0 is 1899-12-30; civil-date arithmetic after H. Hinnant's days_from_civil.
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a TDateTime day

// The year is counted from March, which puts the leap day at its end, and split into 400-year eras
// of 146097 days. For 2000-03-01, era is 5, yoe and doy are 0, and the result is 5 * 146097 -
// 719468 = 11017 days after 1970-01-01.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For months after February the -3 is converted to unsigned, and the sum wraps back to the right
  // month index: March gives 0, January 10, February 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days collected so far keeps the division by 365 on the right year, even on
  // the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

uint8_t Flag(int32_t v) { return v != 0 ? 1 : 0; }

}  // namespace

std::string DateToText(double date) {
  const int64_t day = static_cast<int64_t>(date);  // whole days, toward zero as Trunc
  // A time of day alone also counts as clear: 0.75 truncates to day 0.
  if (day == 0) return {};
  int64_t y;
  unsigned m, d;
  CivilFromDays(day - kUnixEpochDay, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

bool TextToDate(std::string_view text, double& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto digits = [&](size_t from, size_t n, unsigned& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
  };
  unsigned y, m, d;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table lets 29 February through in any year, so the conversion there and back below has to
  // settle it: 2023-02-29 comes back as 2023-03-01 and is refused.
  if (d > kMonthDays[m - 1]) return false;
  const int64_t day = DaysFromCivil(y, m, d);
  int64_t ry;
  unsigned rm, rd;
  CivilFromDays(day, ry, rm, rd);
  if (rm != m || rd != d) return false;  // 29 February of a common year
  date = static_cast<double>(day + kUnixEpochDay);
  return true;
}

TProjectOptions::TProjectOptions(std::string company, std::string product, std::string databasePath)
    : company_(std::move(company)), product_(std::move(product)), databasePath_(std::move(databasePath)) {}

std::string TProjectOptions::CompanyKey(const std::string& company) {
  return plat::Format("\\SOFTWARE\\%S\\", {company});
}

void TProjectOptions::Log(const char* tag, const std::exception& e) {
  if (log_) log_(tag, plat::Format("%S:%S", {ExceptionClassName(e), e.what()}));
}

void TProjectOptions::LoadOptionsProject() {
  namespace n = options_names;
  try {
    plat::TRegIniFile ini = databasePath_.empty() ? plat::TRegIniFile(CompanyKey(company_))
                                                  : plat::TRegIniFile(CompanyKey(company_), databasePath_);
    for (const std::string& notice : plat::Registry::TakeRepairNotices())
      if (log_) log_("LoadOptionsProject", notice);
    Options.Bif = ini.ReadString(product_, n::kBif, "");
    Options.CheckInternet = Flag(ini.ReadInteger(product_, n::kCheckInternet, 0));
    Options.InsertTopList = Flag(ini.ReadInteger(product_, n::kInsertTopList, 0));
    Options.AutoUpDate = Flag(ini.ReadInteger(product_, n::kAutoUpDate, 0));
    Options.PlayAVI = Flag(ini.ReadInteger(product_, n::kPlayAVI, 1));
    Options.Language = ini.ReadString(product_, n::kLanguage, "");
    if (Options.CheckInternet && Options.AutoUpDate) {
      // Cleared first, so a missing or malformed text leaves no date instead of an older one.
      DateLastUpData = 0;
      const std::string text = ini.ReadString(product_, n::kDateLastUpData, "");
      double date = 0;
      if (!text.empty() && TextToDate(text, date)) DateLastUpData = date;
    }
  } catch (const std::exception& e) {
    // One failed read replaces all six stored options, including those already read, so stored
    // values are never mixed with fallbacks.
    Options.Bif = "Zarvelune3.bif";
    Options.CheckInternet = 0;
    Options.InsertTopList = 0;
    Options.AutoUpDate = 0;
    Options.PlayAVI = 0;
    Options.Language = "419";
    Log("LoadOptionsProject", e);
  }
}

void TProjectOptions::SaveOptionsProject(const std::string& runLanguage) {
  namespace n = options_names;
  try {
    plat::TRegIniFile ini = databasePath_.empty() ? plat::TRegIniFile(CompanyKey(company_))
                                                  : plat::TRegIniFile(CompanyKey(company_), databasePath_);
    ini.WriteString(product_, n::kBif, Options.Bif);
    ini.WriteInteger(product_, n::kCheckInternet, Options.CheckInternet);
    ini.WriteInteger(product_, n::kInsertTopList, Options.InsertTopList);
    ini.WriteInteger(product_, n::kAutoUpDate, Options.AutoUpDate);
    ini.WriteInteger(product_, n::kPlayAVI, Options.PlayAVI);
    // A start-up that ended before the language was settled must not wipe the stored one.
    const std::string& language = runLanguage.empty() ? Options.Language : runLanguage;
    // With neither a run language nor a loaded one, the value in the store is left alone.
    if (!language.empty()) ini.WriteString(product_, n::kLanguage, language);
    if (Options.CheckInternet && Options.AutoUpDate) {
      DateLastUpData = today_ ? today_() : plat::Date();
      ini.WriteString(product_, n::kDateLastUpData, DateToText(DateLastUpData));
    }
  } catch (const std::exception& e) {
    Log("SaveOptionsProject", e);
  }
}

void TProjectOptions::SetProjectDir(const std::string& company, const std::string& product,
                                    const std::string& folder, const std::string& valueName) {
  try {
    // Opens the key of the company passed in, which can differ from this object's own; the
    // database path is still the object's.
    plat::TRegIniFile ini = databasePath_.empty() ? plat::TRegIniFile(CompanyKey(company))
                                                  : plat::TRegIniFile(CompanyKey(company), databasePath_);
    ini.WriteString(product, valueName, folder);
    CurrentVersion = ini.ReadString(product, options_names::kCurrentVersion, "");
  } catch (const std::exception& e) {
    Log("SetProjectDir", e);
  }
}
