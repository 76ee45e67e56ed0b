#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/device_performance_service.h"

namespace corvane {

class AppLocalizations;
class DevicePerformanceService;
class PreferenceStore;

// --- onboarding ---

// A chip of a page's picture: icon, colour, label and an optional line under it.
struct OnboardingChip {
  std::string icon;
  std::uint32_t argb = 0;
  std::string label;
  std::string description;
  bool highlighted = false;
  bool dimmed = false;
};

struct OnboardingPage {
  std::string icon;
  std::uint32_t accent = 0;
  std::string title;
  std::string subtitle;
  std::vector<std::string> paragraphs;
  std::vector<OnboardingChip> chips;
  // A button picture ("GO", "STOP") under the chips, with its colour; empty: none.
  std::string buttonPicture;
  std::uint32_t buttonPictureArgb = 0;
  std::string note;
};

// The seven pages in their order.
std::vector<OnboardingPage> onboardingPages(const AppLocalizations& texts);
inline constexpr int kOnboardingPageCount = 7;
// Below 700 logical pixels of height the pages use their compact sizes.
inline bool onboardingCompact(int screenHeight) {
  return screenHeight < 700;
}

// --- FAQ ---

struct FaqItem {
  std::string question;
  std::string answer;
};
struct FaqSection {
  std::string title;
  std::string icon;
  std::uint32_t accent = 0;
  std::vector<FaqItem> items;
};
// `warningArgb` is the current theme's warning colour (the "Device" section's accent).
std::vector<FaqSection> faqSections(const AppLocalizations& texts, std::uint32_t warningArgb);

// The support address shown on the FAQ's contact card: a setting, so a distributor can
// point it at their own help desk.
inline constexpr const char* kSupportEmailKey = "corvane_support_email";
inline constexpr const char* kDefaultSupportEmail = "support@corvane.app";
std::string supportEmail(const PreferenceStore& prefs);

// --- device tier ---

inline constexpr const char* kDeviceTierWelcomeShownKey = "device_tier_welcome_shown";

// What the device-tier dialog shows.
struct DeviceTierWelcome {
  std::int64_t memoryMb = 0;
  int maxPlayers = 12;
  bool lowTier = false;
};

// What the dialog's decision reads of the performance service.
struct DeviceTierFacts {
  bool initialized = false;
  std::optional<PerformanceTier> tier;
  std::optional<std::int64_t> memoryMb;
  int maxPlayers = 12;
};
DeviceTierFacts deviceTierFacts(const DevicePerformanceService& service);

// Whether the dialog is to be offered now. Records the offer before answering, so it is
// made once per installation even when the program ends while it is open.
std::optional<DeviceTierWelcome> takeDeviceTierWelcome(const DeviceTierFacts& facts, PreferenceStore& prefs);

}  // namespace corvane
