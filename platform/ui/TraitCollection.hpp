#pragma once
// The traits a controller lays out for: size classes, idiom, display scale and layout direction.
// A value; "unspecified" fields of an override leave the inherited trait as it is.
//
// Thread: any (plain value).
#include "platform/ui/Application.hpp"

namespace platform {

// Raw values are the platform's.
enum class UserInterfaceSizeClass { unspecified = 0, compact = 1, regular = 2 };

struct TraitCollection {
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::unspecified;
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::unspecified;
    double displayScale = 0;  // 0: unspecified

    static TraitCollection withHorizontalSizeClass(UserInterfaceSizeClass sizeClass) {
        TraitCollection t;
        t.horizontalSizeClass = sizeClass;
        return t;
    }
    static TraitCollection withVerticalSizeClass(UserInterfaceSizeClass sizeClass) {
        TraitCollection t;
        t.verticalSizeClass = sizeClass;
        return t;
    }
    // `base` with every specified trait of `over` put over it.
    static TraitCollection merged(const TraitCollection& base, const TraitCollection& over) {
        TraitCollection t = base;
        if (over.horizontalSizeClass != UserInterfaceSizeClass::unspecified) t.horizontalSizeClass = over.horizontalSizeClass;
        if (over.verticalSizeClass != UserInterfaceSizeClass::unspecified) t.verticalSizeClass = over.verticalSizeClass;
        if (over.userInterfaceIdiom != UserInterfaceIdiom::unspecified) t.userInterfaceIdiom = over.userInterfaceIdiom;
        if (over.displayScale != 0) t.displayScale = over.displayScale;
        return t;
    }
    // What the platform gives a full-screen window of `size` on a device of `idiom`: a pad is
    // regular both ways; a phone is compact in width, and compact in height when turned.
    static TraitCollection forWindow(Size size, UserInterfaceIdiom idiom, double scale) {
        TraitCollection t;
        t.userInterfaceIdiom = idiom;
        t.displayScale = scale;
        if (idiom == UserInterfaceIdiom::pad) {
            t.horizontalSizeClass = UserInterfaceSizeClass::regular;
            t.verticalSizeClass = UserInterfaceSizeClass::regular;
        } else {
            bool landscape = size.width > size.height;
            // Only the large phones are regular in width when turned.
            t.horizontalSizeClass = landscape && size.width >= 736 ? UserInterfaceSizeClass::regular
                                                                   : UserInterfaceSizeClass::compact;
            t.verticalSizeClass = landscape ? UserInterfaceSizeClass::compact : UserInterfaceSizeClass::regular;
        }
        return t;
    }
    bool operator==(const TraitCollection&) const = default;
};

}  // namespace platform
