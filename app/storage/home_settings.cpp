/*
 * Derives a changed settings record from an existing one, which stays untouched. It starts from a
 * full copy and overwrites the fields present in the change set, so a field added to the record
 * needs its own line here or its change is silently lost.
 */
#include "app/storage/home_settings.h"

namespace corvane {

HomeSettings HomeSettings::copyWith(const Changes& c) const {
  HomeSettings out = *this;
  // Each test asks whether a value was given, not whether it is true: a given false or 0.0 still
  // overwrites.
  if (c.flashOnGo) out.flashOnGo = *c.flashOnGo;
  if (c.minGoInterval) out.minGoInterval = *c.minGoInterval;
  if (c.globalStopFadeSeconds) out.globalStopFadeSeconds = *c.globalStopFadeSeconds;
  if (c.modulesEnabled) out.modulesEnabled = *c.modulesEnabled;
  if (c.volumeButtonsEnabled) out.volumeButtonsEnabled = *c.volumeButtonsEnabled;
  if (c.volumeUpAction) out.volumeUpAction = *c.volumeUpAction;
  if (c.volumeDownAction) out.volumeDownAction = *c.volumeDownAction;
  if (c.btWarmupEnabled) out.btWarmupEnabled = *c.btWarmupEnabled;
  if (c.screenLockEnabled) out.screenLockEnabled = *c.screenLockEnabled;
  if (c.volShow) out.volShow = *c.volShow;
  if (c.volSpeech) out.volSpeech = *c.volSpeech;
  if (c.masterVolume) out.masterVolume = *c.masterVolume;
  if (c.scrollHaptic) out.scrollHaptic = *c.scrollHaptic;
  if (c.proximityEnabled) out.proximityEnabled = *c.proximityEnabled;
  if (c.proximityMaxSwipeS) out.proximityMaxSwipeS = *c.proximityMaxSwipeS;
  if (c.proximityHoldS) out.proximityHoldS = *c.proximityHoldS;
  if (c.proximityNearThresholdCm) out.proximityNearThresholdCm = *c.proximityNearThresholdCm;
  return out;
}

}  // namespace corvane
