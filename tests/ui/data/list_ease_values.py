#!/usr/bin/env python3
"""Writes list_ease_values.txt: the list view's snap curves evaluated from their formulas,
independently of the C++ code. One line per sample:

  <type number> <start> <end> <t> <value>
"""
import math

NAMES = [
    "immediate", "linear", "spring",
    "easeInQuad", "easeOutQuad", "easeInOutQuad",
    "easeInCubic", "easeOutCubic", "easeInOutCubic",
    "easeInQuart", "easeOutQuart", "easeInOutQuart",
    "easeInQuint", "easeOutQuint", "easeInOutQuint",
    "easeInSine", "easeOutSine", "easeInOutSine",
    "easeInExpo", "easeOutExpo", "easeInOutExpo",
    "easeInCirc", "easeOutCirc", "easeInOutCirc",
    "easeInBounce", "easeOutBounce", "easeInOutBounce",
    "easeInBack", "easeOutBack", "easeInOutBack",
    "easeInElastic", "easeOutElastic", "easeInOutElastic",
]


def bounce(t):
    if t < 1 / 2.75:
        return 7.5625 * t * t
    if t < 2 / 2.75:
        t -= 1.5 / 2.75
        return 7.5625 * t * t + 0.75
    if t < 2.5 / 2.75:
        t -= 2.25 / 2.75
        return 7.5625 * t * t + 0.9375
    t -= 2.625 / 2.75
    return 7.5625 * t * t + 0.984375


def curve(name, s, e, t):
    c = e - s
    u = 2 * t
    powers = {"Quad": 2, "Cubic": 3, "Quart": 4, "Quint": 5}
    for word, n in powers.items():
        if name == "easeIn" + word:
            return s + c * t**n
        if name == "easeOut" + word:
            return s + c * (1 - (1 - t) ** n)
        if name == "easeInOut" + word:
            return s + c / 2 * u**n if u < 1 else s + c / 2 * (2 - (2 - u) ** n)
    if name == "immediate":
        return e
    if name == "linear":
        return s + c * min(max(t, 0.0), 1.0)
    if name == "spring":
        v = min(max(t, 0.0), 1.0)
        return s + c * (math.sin(v * math.pi * (0.2 + 2.5 * v**3)) * (1 - v) ** 2.2 + v) * (1 + 1.2 * (1 - v))
    if name == "easeInSine":
        return s + c - c * math.cos(t * math.pi / 2)
    if name == "easeOutSine":
        return s + c * math.sin(t * math.pi / 2)
    if name == "easeInOutSine":
        return s - c / 2 * (math.cos(math.pi * t) - 1)
    if name == "easeInExpo":
        return s + c * 2 ** (10 * (t - 1))
    if name == "easeOutExpo":
        return s + c * (1 - 2 ** (-10 * t))
    if name == "easeInOutExpo":
        return s + c / 2 * 2 ** (10 * (u - 1)) if u < 1 else s + c / 2 * (2 - 2 ** (-10 * (u - 1)))
    if name == "easeInCirc":
        return s - c * (math.sqrt(1 - t * t) - 1)
    if name == "easeOutCirc":
        return s + c * math.sqrt(1 - (t - 1) ** 2)
    if name == "easeInOutCirc":
        if u < 1:
            return s - c / 2 * (math.sqrt(1 - u * u) - 1)
        return s + c / 2 * (math.sqrt(1 - (u - 2) ** 2) + 1)
    if name == "easeOutBounce":
        return s + c * bounce(t)
    if name == "easeInBounce":
        return s + c - c * bounce(1 - t)
    if name == "easeInOutBounce":
        if t < 0.5:
            return s + (c - c * bounce(1 - 2 * t)) / 2
        return s + c / 2 + c * bounce(2 * t - 1) / 2
    if name == "easeInBack":
        return s + c * t * t * (2.70158 * t - 1.70158)
    if name == "easeOutBack":
        w = t - 1
        return s + c * (w * w * (2.70158 * w + 1.70158) + 1)
    if name == "easeInOutBack":
        if u < 1:
            return s + c / 2 * u * u * (3.5949094 * u - 2.5949094)
        w = u - 2
        return s + c / 2 * (w * w * (3.5949094 * w + 2.5949094) + 2)
    k = 2 * math.pi / 0.3
    if name == "easeInElastic":
        if t == 0:
            return s
        if t == 1:
            return e
        return s - c * 2 ** (10 * (t - 1)) * math.sin((t - 1 - 0.075) * k)
    if name == "easeOutElastic":
        if t == 0:
            return s
        if t == 1:
            return e
        return s + c + c * 2 ** (-10 * t) * math.sin((t - 0.075) * k)
    if name == "easeInOutElastic":
        if t == 0:
            return s
        if u == 2:
            return e
        w = u - 1
        if u < 1:
            return s - c / 2 * 2 ** (10 * w) * math.sin((w - 0.075) * k)
        return s + c + c / 2 * 2 ** (-10 * w) * math.sin((w - 0.075) * k)
    raise ValueError(name)


def main():
    lines = []
    for number, name in enumerate(NAMES):
        for s, e in ((0.0, 1.0), (120.0, -480.0)):
            for t in (0.0, 0.1, 0.25, 0.3, 0.45, 0.5, 0.55, 0.7, 0.9, 0.99):
                lines.append("%d %r %r %r %.9g" % (number, s, e, t, curve(name, s, e, t)))
    with open(__file__.replace(".py", ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
