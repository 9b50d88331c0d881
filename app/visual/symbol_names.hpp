/*
 * Each constant holds a dotted symbol name whose identifier is the camel-cased form of that name,
 * and `named` lists every constant once. A new constant must also go into `named`, or no test
 * walks it. Because the constants are `inline constexpr`, the header can be included in many
 * translation units, and each name is one definition with one address across the program.
 */
#pragma once
// The names of the symbols the app's views draw with, as constants: a view
// names a symbol through one of these, and the symbols test walks them all,
// so a name without an outline fails there rather than drawing nothing.
// Plain C++, for the Qt-free models that choose a symbol too.

namespace Symbols {

// The name strings are looked up by their text. Two constants may differ only by a dotted suffix,
// and each must then have its own outline.
inline constexpr const char* plus = "plus";
inline constexpr const char* xmark = "xmark";
// This differs from `warning` below only by the ".fill" suffix. Each of the two is a separate name
// that needs its own outline.
inline constexpr const char* warningFill = "exclamationmark.triangle.fill";
inline constexpr const char* warning = "exclamationmark.triangle";
inline constexpr const char* checkmark = "checkmark";
inline constexpr const char* chevronRight = "chevron.right";
inline constexpr const char* chevronLeft = "chevron.left";
inline constexpr const char* wifi = "wifi";
inline constexpr const char* cableConnector = "cable.connector";
inline constexpr const char* docOnDoc = "doc.on.doc";
inline constexpr const char* cursorarrowClick = "cursorarrow.click";
// `checkmarkCircle` and `checkmarkCircleFill` are two separate names in the same way, and so are
// the two seal names that follow.
inline constexpr const char* checkmarkCircle = "checkmark.circle";
inline constexpr const char* checkmarkCircleFill = "checkmark.circle.fill";
inline constexpr const char* checkmarkSealFill = "checkmark.seal.fill";
inline constexpr const char* xmarkSealFill = "xmark.seal.fill";
inline constexpr const char* arrowClockwise = "arrow.clockwise";
inline constexpr const char* autostartstop = "autostartstop";
inline constexpr const char* cameraFill = "camera.fill";
inline constexpr const char* desktopcomputer = "desktopcomputer";
inline constexpr const char* docOnClipboard = "doc.on.clipboard";
inline constexpr const char* docTextFill = "doc.text.fill";
inline constexpr const char* gearshape = "gearshape";
inline constexpr const char* key = "key";
inline constexpr const char* line3Horizontal = "line.3.horizontal";
// The longest name here: the identifier drops the dots and capitalises each word after the first,
// so "line.3.horizontal.decrease.circle" becomes this.
inline constexpr const char* line3HorizontalDecreaseCircle = "line.3.horizontal.decrease.circle";
inline constexpr const char* lockShield = "lock.shield";
inline constexpr const char* moon = "moon";
inline constexpr const char* sunMax = "sun.max";
inline constexpr const char* qrcode = "qrcode";
inline constexpr const char* qrcodeViewfinder = "qrcode.viewfinder";
inline constexpr const char* sparkles = "sparkles";
inline constexpr const char* squareAndPencil = "square.and.pencil";
inline constexpr const char* pencil = "pencil";
inline constexpr const char* sliderHorizontal3 = "slider.horizontal.3";
inline constexpr const char* icloudAndArrowDown = "icloud.and.arrow.down";
inline constexpr const char* pencilAndListClipboard = "pencil.and.list.clipboard";
inline constexpr const char* terminal = "terminal";

// Every name above.
inline constexpr const char* named[] = {plus,
                                        xmark,
                                        warningFill,
                                        warning,
                                        checkmark,
                                        chevronRight,
                                        chevronLeft,
                                        wifi,
                                        cableConnector,
                                        docOnDoc,
                                        cursorarrowClick,
                                        checkmarkCircle,
                                        checkmarkCircleFill,
                                        checkmarkSealFill,
                                        xmarkSealFill,
                                        arrowClockwise,
                                        autostartstop,
                                        cameraFill,
                                        desktopcomputer,
                                        docOnClipboard,
                                        docTextFill,
                                        gearshape,
                                        key,
                                        line3Horizontal,
                                        line3HorizontalDecreaseCircle,
                                        lockShield,
                                        moon,
                                        sunMax,
                                        qrcode,
                                        qrcodeViewfinder,
                                        sparkles,
                                        squareAndPencil,
                                        pencil,
                                        sliderHorizontal3,
                                        icloudAndArrowDown,
                                        pencilAndListClipboard,
                                        terminal};

}  // namespace Symbols
