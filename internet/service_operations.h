// The seam between the COM class and the library's service components (the automatic
// update, the world top list client and the proxy reader): the COM class converts the
// interface's wide texts, tests the initialised flag where the interface says so and calls
// these with 8-bit text. Errors are raised as plat::Exception.
// Units: internet/library_state.
#pragma once

#include <cstdint>
#include <string>

#include "internet/library_state.h"

// Creates the proxy reader, the world top list client and the update session, reads the
// proxy settings and hands them to the clients; answers whether the settings were read.
bool ServicesCreate();
// Frees the three service objects (those that exist).
void ServicesFree();
// Hands the setup to the clients (lower-cased host and scripts, port, time-out, language,
// download folder, free-price word).
void ServicesApplySetup(const TInternetSetupText& setup, const std::string& langCode);

bool ServiceCheckConnection();
int32_t ServiceGetTopListLastScore();
int32_t ServiceSendToTopList(const TPlayerText& player);
void ServiceShowTopList();
int32_t ServiceCheckUpdates();
std::string ServiceGetUpdateList(const TUpdateFilter& filter, int32_t& count);
int32_t ServiceDownloadUpdates(bool hideInstalled);
int32_t ServiceDownloadSelected(const std::string& titles);
// Fills the status record (its old texts freed).
void ServiceGetDownloadStatus(TCurrentDownloadStatus& status);
void ServiceCancelDownload(bool cancel);
void ServiceLoadExistsList(const std::string& fileName);
void ServiceAddExistsComponent(const std::string& component, const std::string& version);
void ServiceGetExistsList(std::string& components, std::string& versions);

class TTopList;
class TUpdateSession;
// The live service objects (nullptr when absent), for the library's own checks and tests.
TTopList* ServicesTopList();
TUpdateSession* ServicesUpdateSession();
