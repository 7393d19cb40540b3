#pragma once
#include <cstdint>
#include <string_view>

#include "engine/core/TypeRegistry.h"

namespace vantor::avatar {

// The points of a world object's body that models hang on. 0 to 14 are nodes of the model, found
// by name; the custom points 15 to 21 are nodes the pendant controller makes under the object.
enum class BodyPoint : int32_t {
    None = -1,
    Hips = 0,
    LeftFoot = 1,
    RightFoot = 2,
    Spine = 3,
    Spine1 = 4,
    Pelvis = 5,
    Head = 6,
    LeftHand = 7,
    RightHand = 8,
    LeftForearm = 9,
    RightForearm = 10,
    LeftWeapon = 11,
    RightWeapon = 12,
    Ground = 13,
    Camera = 14,
    Origin = 15,
    WeaponRoot01 = 16,
    WeaponRoot02 = 17,
    WeaponRoot03 = 18,
    WeaponRoot04 = 19,
    WeaponRoot05 = 20,
    WeaponRoot06 = 21,
    CustomPointBegin = 15,
    WeaponRootBegin = 16,
    WeaponRootEnd = 21,
    CustomPointEnd = 21,
    Max = 22,
    WeaponRootNum = 6,
    CustomPointNum = 7,
};

inline constexpr int kBodyPointCount = int(BodyPoint::Max);

// True for 0 to 21.
constexpr bool IsBodyPoint(BodyPoint bp) { return int(bp) >= 0 && int(bp) < kBodyPointCount; }
// The point's own name ("Head"); aliases give way to the point they share a value with, so 21 is
// "WeaponRoot06". "None" for -1, the number for anything else.
std::string BodyPointName(BodyPoint bp);

}  // namespace vantor::avatar

VANTOR_ENUM_TYPE(vantor::avatar::BodyPoint, "BodyPoint",
                 {{"None", vantor::avatar::BodyPoint::None},
                  {"Hips", vantor::avatar::BodyPoint::Hips},
                  {"LeftFoot", vantor::avatar::BodyPoint::LeftFoot},
                  {"RightFoot", vantor::avatar::BodyPoint::RightFoot},
                  {"Spine", vantor::avatar::BodyPoint::Spine},
                  {"Spine1", vantor::avatar::BodyPoint::Spine1},
                  {"Pelvis", vantor::avatar::BodyPoint::Pelvis},
                  {"Head", vantor::avatar::BodyPoint::Head},
                  {"LeftHand", vantor::avatar::BodyPoint::LeftHand},
                  {"RightHand", vantor::avatar::BodyPoint::RightHand},
                  {"LeftForearm", vantor::avatar::BodyPoint::LeftForearm},
                  {"RightForearm", vantor::avatar::BodyPoint::RightForearm},
                  {"LeftWeapon", vantor::avatar::BodyPoint::LeftWeapon},
                  {"RightWeapon", vantor::avatar::BodyPoint::RightWeapon},
                  {"Ground", vantor::avatar::BodyPoint::Ground},
                  {"Camera", vantor::avatar::BodyPoint::Camera},
                  {"Origin", vantor::avatar::BodyPoint::Origin},
                  {"WeaponRoot01", vantor::avatar::BodyPoint::WeaponRoot01},
                  {"WeaponRoot02", vantor::avatar::BodyPoint::WeaponRoot02},
                  {"WeaponRoot03", vantor::avatar::BodyPoint::WeaponRoot03},
                  {"WeaponRoot04", vantor::avatar::BodyPoint::WeaponRoot04},
                  {"WeaponRoot05", vantor::avatar::BodyPoint::WeaponRoot05},
                  {"WeaponRoot06", vantor::avatar::BodyPoint::WeaponRoot06},
                  {"CustomPointBegin", vantor::avatar::BodyPoint::CustomPointBegin},
                  {"WeaponRootBegin", vantor::avatar::BodyPoint::WeaponRootBegin},
                  {"WeaponRootEnd", vantor::avatar::BodyPoint::WeaponRootEnd},
                  {"CustomPointEnd", vantor::avatar::BodyPoint::CustomPointEnd},
                  {"Max", vantor::avatar::BodyPoint::Max},
                  {"WeaponRootNum", vantor::avatar::BodyPoint::WeaponRootNum},
                  {"CustomPointNum", vantor::avatar::BodyPoint::CustomPointNum}})
