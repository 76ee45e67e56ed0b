/*
 * Checks how pose records are read from JSON, written back and turned into display text. Reading
 * fills in defaults for missing keys and throws PoseFormatError for values of the wrong kind or
 * lists that are too short. Writing is compared as whole text, so key order and number format are
 * part of what the tests hold fixed. Most read rules are tried by patching one small valid pose,
 * so each case shows the effect of its own change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/vision/pose_gesture.h"

namespace corvane {
namespace {

// The result is used without a check, so the text must be valid JSON.
Json parse(const std::string& text) { return *json::parse(text); }

// Holds little more than a pose needs to be read; the other fields take their defaults. Tests
// patch it, so a change here reaches many of them.
const char* kMinimalPose = R"({"id":"p1","name":"Mão","action":{"type":"go"},"landmarkSnapshot":[[0.5,0.25]]})";

TEST(PoseGestureJson, MinimalPoseReadsDefaultsAndWritesTheFixedKeysOnly) {
  auto pose = PoseGesture::fromJson(parse(kMinimalPose));
  EXPECT_EQ(pose.poseSource, PoseSource::hand);
  EXPECT_EQ(pose.recordedHand, Handedness::unknown);
  EXPECT_TRUE(pose.acceptAnyHand);
  EXPECT_TRUE(pose.isActive);
  EXPECT_EQ(pose.holdTimeMs, 400);
  // These three are the optional parts. When unset their keys are left out of the written text,
  // while unset fields of the action are written as null.
  EXPECT_FALSE(pose.features || pose.bodyFeatures || pose.recordingSignature);

  const std::string written = json::dump(pose.toJson());
  EXPECT_EQ(written,
            R"({"id":"p1","name":"Mão","poseSource":"hand","action":{"type":"go","stopAll":true,"stopFadeOut":0.0,)"
            R"("audioPath":null,"audioTitle":null,"audioVolume":1.0,"audioLoop":false,"audioFadeIn":0.0,)"
            R"("audioFadeOut":0.0,"audioStartAt":0.0,"audioEndAt":0.0,"audioCueJson":null,"moduleType":null,)"
            R"("moduleTarget":null,"moduleCommand":null,"moduleParams":null,"moduleControlMode":"singleShot",)"
            R"("volumeDelta":null,"targetCueIndex":null,"targetCueTitle":null},"recordedHand":"unknown",)"
            R"("acceptAnyHand":true,"landmarkSnapshot":[[0.5,0.25]],"createdAt":0,"isActive":true,)"
            R"("holdTimeMs":400,"detectionMode":"both"})");
}

TEST(PoseGestureJson, FullPoseRoundTripsByteForByte) {
  // The keys stand in the order in which they are written, and real numbers carry a decimal part,
  // since the output must match byte for byte.
  const std::string text =
      R"({"id":"p2","name":"Trovão","poseSource":"both","action":{"type":"playAudio","stopAll":false,)"
      R"("stopFadeOut":1.5,"audioPath":"/a/b.mp3","audioTitle":"T","audioVolume":0.5,"audioLoop":true,)"
      R"("audioFadeIn":1.0,"audioFadeOut":2.0,"audioStartAt":0.5,"audioEndAt":3.0,)"
      R"("audioCueJson":{"id":"c1","volume":1.0,"tags":[],"z":{"a":1}},"moduleType":"pluma",)"
      R"("moduleTarget":"m1","moduleCommand":"up","moduleParams":{"speed":2},"moduleControlMode":"realtime",)"
      R"("volumeDelta":-0.05,"targetCueIndex":4,"targetCueTitle":"Abertura"},"recordedHand":"left",)"
      R"("acceptAnyHand":false,"landmarkSnapshot":[[0.1,0.2,0.0],[0.3,0.4]],"createdAt":1718000000000,)"
      R"("isActive":false,"holdTimeMs":800,"detectionMode":"leftOnly",)"
      R"("features":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,0.1,0.2,0.3,0.4],)"
      R"("bodyFeatures":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0],)"
      R"("recordingSignature":{"meanFeatures":[1.0],"featureDeviation":[0.5],"sampleCount":12,)"
      R"("stabilityScore":0.9,"distanceToNearest":null,"nearestPoseName":null,"qualityScore":0.8,)"
      R"("meanDeviation":0.01,"maxDeviation":0.02,"spatialStabilityScore":0.7}})";
  auto pose = PoseGesture::fromJson(parse(text));
  // JSON has no infinity, so an infinite distance is stored as null and null is read back as
  // infinity.
  EXPECT_TRUE(std::isinf(pose.recordingSignature->distanceToNearest));
  EXPECT_EQ(json::dump(pose.toJson()), text);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ReadCase {
  const char* name;
  const char* patch;  // merged into the minimal pose
  bool valid;
};

class PoseGestureReadRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PoseGestureReadRules, AcceptsOrRefusesTheEntry) {
  Json j = parse(kMinimalPose);
  // A merge patch goes into nested objects, so patching one key of the action keeps its "go" type.
  // It replaces arrays whole and removes a key whose patch value is null.
  j.merge_patch(parse(GetParam().patch));
  if (GetParam().valid) {
    EXPECT_NO_THROW(PoseGesture::fromJson(j));
  } else {
    EXPECT_THROW(PoseGesture::fromJson(j), PoseFormatError);
  }
}

// Whole-number fields refuse reals, even 400.0, while a real field such as the volume takes an
// integer. Hand features need at least ten values and body features need more than eleven. A
// recording signature that isn't an object is accepted, but a bad value inside one refuses the
// pose, and an audio cue that isn't an object does so too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PoseGestureReadRules,
    ::testing::Values(ReadCase{"fractionalCreatedAt", R"({"createdAt":12.5})", false},
                      ReadCase{"realHoldTime", R"({"holdTimeMs":400.0})", false},
                      ReadCase{"integerVolume", R"({"action":{"audioVolume":1}})", true},
                      ReadCase{"nullModuleMode", R"({"action":{"moduleControlMode":null}})", true},
                      ReadCase{"nineFeatures", R"({"features":[1,2,3,4,5,6,7,8,9]})", false},
                      ReadCase{"elevenBodyValues", R"({"bodyFeatures":[1,2,3,4,5,6,7,8,9,10,11]})", false},
                      ReadCase{"textActive", R"({"isActive":"yes"})", false},
                      ReadCase{"numberName", R"({"name":3})", false},
                      ReadCase{"signatureNotObject", R"({"recordingSignature":[1]})", true},
                      ReadCase{"badValueInSignature", R"({"recordingSignature":{"sampleCount":"x"}})", false},
                      ReadCase{"stringInSnapshot", R"({"landmarkSnapshot":[["a"]]})", false},
                      ReadCase{"audioCueNotObject", R"({"action":{"audioCueJson":[1]}})", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PoseGestureJson, EnumerationsAreMatchedAsStored) {
  Json j = parse(kMinimalPose);
  j.merge_patch(parse(R"({"recordedHand":"LEFT","poseSource":"Body","detectionMode":"RightOnly",
                          "action":{"type":"jump","moduleControlMode":null}})"));
  // Only the recorded hand matches regardless of case. "Body", "RightOnly" and "jump" are not
  // recognised and fall back to hand, both and go instead of refusing the pose.
  auto pose = PoseGesture::fromJson(j);
  EXPECT_EQ(pose.recordedHand, Handedness::left);
  EXPECT_EQ(pose.poseSource, PoseSource::hand);
  EXPECT_EQ(pose.detectionMode, HandDetectionMode::both);
  EXPECT_EQ(pose.action.type, PoseActionType::go);
  EXPECT_EQ(pose.action.moduleControlMode, "singleShot");
}

TEST(HandPoseFeatures, ListLengthsFollowTheCompleteGroups) {
  // Ten base values and the four of group A make 14. The fifteenth does not complete group B, so
  // it is dropped and the list comes back shorter.
  std::vector<double> fifteen(15, 0.5);
  auto f = HandPoseFeatures::fromList(fifteen);
  EXPECT_TRUE(f.hasGroupA());
  EXPECT_FALSE(f.hasGroupsAB());
  EXPECT_EQ(f.toList().size(), 14u);

  HandPoseFeatures onlyB;
  // This fills group B and leaves A empty. Values are stored by position, so B is written only
  // behind a complete A; otherwise a reader would take it for A. Just the ten base values remain.
  for (int i = 4; i < 8; ++i) onlyB.extra[i] = 1.0;
  EXPECT_EQ(onlyB.toList().size(), 10u);

  std::vector<double> nineteen(19, 0.1);
  // Nineteen values fill the base and all the extra groups, so none is lost; nine do not even fill
  // the base.
  EXPECT_EQ(HandPoseFeatures::fromList(nineteen).toList().size(), 19u);
  EXPECT_THROW(HandPoseFeatures::fromList(std::vector<double>(9, 0)), PoseFormatError);
}

TEST(PoseActionLabel, TextsPerType) {
  auto make = [](PoseActionType t) { return PoseAction(t); };
  PoseAction stop = make(PoseActionType::stop);
  stop.stopFadeOut = 2;
  PoseAction stopAudio = make(PoseActionType::stop);
  stopAudio.stopAll = false;
  PoseAction up = make(PoseActionType::adjustVolume);
  up.volumeDelta = 0.1;
  PoseAction down = make(PoseActionType::adjustVolume);
  down.volumeDelta = -0.05;
  PoseAction cue = make(PoseActionType::executeCue);
  cue.targetCueIndex = 4;
  PoseAction realtime = make(PoseActionType::sendModuleCommand);
  realtime.moduleControlMode = "realtime";
  PoseAction module = make(PoseActionType::sendModuleCommand);
  module.moduleType = "pluma";
  PoseAction audio = make(PoseActionType::playAudio);
  audio.audioTitle = "Trovão";
  audio.audioStartAt = 2;
  audio.audioFadeIn = 1.5;
  audio.audioLoop = true;

  EXPECT_EQ(make(PoseActionType::go).label(), "GO (avancar)");
  EXPECT_EQ(stop.label(), "STOP TUDO (fade 2.0s)");
  EXPECT_EQ(stopAudio.label(), "STOP");
  // A rise carries a plus sign, while an unset change reads as 0% without one.
  EXPECT_EQ(up.label(), "Volume +10%");
  EXPECT_EQ(down.label(), "Volume -5%");
  EXPECT_EQ(make(PoseActionType::adjustVolume).label(), "Volume 0%");
  // The stored index counts from zero and the label from one, so 4 becomes #5.
  EXPECT_EQ(cue.label(), "Executar cue #5");
  EXPECT_EQ(realtime.label(), "Carretel Real-Time: todos");
  EXPECT_EQ(module.label(), "Modulo: pluma");
  EXPECT_EQ(make(PoseActionType::sendModuleCommand).label(), "Modulo: ?");
  // Parts still at their default are left out: the fade-out is 0, so it does not appear between
  // the fade-in and the loop.
  EXPECT_EQ(audio.label(), "Trovão | Corte: 2.0s | FadeIn: 1.5s | Loop");
  EXPECT_EQ(make(PoseActionType::playAudio).label(), "Tocar audio");
  EXPECT_EQ(make(PoseActionType::nextPlaylist).label(), "Próxima playlist");
}

TEST(PoseActionCopy, KeepsAudioAndCanClearTheModuleTarget) {
  PoseAction a(PoseActionType::playAudio);
  a.audioPath = "/x.mp3";
  a.moduleTarget = "m1";
  PoseAction::Changes c;
  c.type = PoseActionType::stop;
  // An empty optional assigned here counts as a change that clears the target. A field of the
  // changes that is never assigned, such as the audio path, keeps its old value.
  c.moduleTarget = std::optional<std::string>{};
  auto b = a.copyWith(c);
  EXPECT_EQ(b.type, PoseActionType::stop);
  EXPECT_EQ(b.audioPath, "/x.mp3");
  EXPECT_FALSE(b.moduleTarget);
}

TEST(PoseTextForms, PoseAndGroup) {
  auto pose = PoseGesture::fromJson(parse(kMinimalPose));
  EXPECT_EQ(pose.toString(), "PoseGesture(\"Mão\" [PoseSource.hand], action: GO (avancar))");
  PoseGroup g{"g", "Geral", {"a", "b"}, 0};
  EXPECT_EQ(g.toString(), "PoseGroup(\"Geral\", 2 poses)");
  // A null id list reads as an empty group, but a list with an element that isn't text refuses the
  // whole group.
  EXPECT_EQ(PoseGroup::fromJson(parse(R"({"id":"g","name":"n","poseIds":null})")).poseIds.size(), 0u);
  EXPECT_THROW(PoseGroup::fromJson(parse(R"({"id":"g","name":"n","poseIds":[1]})")), PoseFormatError);
}

}  // namespace
}  // namespace corvane
