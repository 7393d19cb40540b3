#!/usr/bin/env python3
"""Writes ease_values.txt: reference values of the easing curves, from the published easing
equations in their (t, b, c, d) form (time, start, change, duration), evaluated with b = 0,
c = 1, d = 1, independently of the C++ code.

  name t value
"""
import math

S = 1.70158  # the back curves' overshoot


def out_bounce(t, b, c, d):
    t /= d
    if t < 1 / 2.75:
        return c * (7.5625 * t * t) + b
    if t < 2 / 2.75:
        t -= 1.5 / 2.75
        return c * (7.5625 * t * t + 0.75) + b
    if t < 2.5 / 2.75:
        t -= 2.25 / 2.75
        return c * (7.5625 * t * t + 0.9375) + b
    t -= 2.625 / 2.75
    return c * (7.5625 * t * t + 0.984375) + b


def in_bounce(t, b, c, d):
    return c - out_bounce(d - t, 0, c, d) + b


def in_out_bounce(t, b, c, d):
    if t < d / 2:
        return in_bounce(t * 2, 0, c, d) * 0.5 + b
    return out_bounce(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b


def elastic_in(t, b, c, d):
    if t == 0:
        return b
    t /= d
    if t == 1:
        return b + c
    p = d * 0.3
    s = p / 4
    t -= 1
    return -(c * 2 ** (10 * t) * math.sin((t * d - s) * (2 * math.pi) / p)) + b


def elastic_out(t, b, c, d):
    if t == 0:
        return b
    t /= d
    if t == 1:
        return b + c
    p = d * 0.3
    s = p / 4
    return c * 2 ** (-10 * t) * math.sin((t * d - s) * (2 * math.pi) / p) + c + b


def elastic_in_out(t, b, c, d):
    if t == 0:
        return b
    t /= d / 2
    if t == 2:
        return b + c
    p = d * (0.3 * 1.5)
    s = p / 4
    if t < 1:
        t -= 1
        return -0.5 * (c * 2 ** (10 * t) * math.sin((t * d - s) * (2 * math.pi) / p)) + b
    t -= 1
    return c * 2 ** (-10 * t) * math.sin((t * d - s) * (2 * math.pi) / p) * 0.5 + c + b


def in_out(f_in, f_out):
    return lambda t, b, c, d: f_in(t * 2, b, c / 2, d) if t < d / 2 else f_out(t * 2 - d, b + c / 2, c / 2, d)


def back_in_out(t, b, c, d):
    s = S * 1.525
    t /= d / 2
    if t < 1:
        return c / 2 * (t * t * ((s + 1) * t - s)) + b
    t -= 2
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b


CURVES = {
    "Linear": lambda t, b, c, d: c * t / d + b,
    "InSine": lambda t, b, c, d: -c * math.cos(t / d * (math.pi / 2)) + c + b,
    "OutSine": lambda t, b, c, d: c * math.sin(t / d * (math.pi / 2)) + b,
    "InOutSine": lambda t, b, c, d: -c / 2 * (math.cos(math.pi * t / d) - 1) + b,
    "InQuad": lambda t, b, c, d: c * (t / d) ** 2 + b,
    "OutQuad": lambda t, b, c, d: -c * (t / d) * (t / d - 2) + b,
    "InCubic": lambda t, b, c, d: c * (t / d) ** 3 + b,
    "OutCubic": lambda t, b, c, d: c * ((t / d - 1) ** 3 + 1) + b,
    "InQuart": lambda t, b, c, d: c * (t / d) ** 4 + b,
    "OutQuart": lambda t, b, c, d: -c * ((t / d - 1) ** 4 - 1) + b,
    "InQuint": lambda t, b, c, d: c * (t / d) ** 5 + b,
    "OutQuint": lambda t, b, c, d: c * ((t / d - 1) ** 5 + 1) + b,
    "InExpo": lambda t, b, c, d: b if t == 0 else c * 2 ** (10 * (t / d - 1)) + b,
    "OutExpo": lambda t, b, c, d: b + c if t == d else c * (-(2 ** (-10 * t / d)) + 1) + b,
    "InCirc": lambda t, b, c, d: -c * (math.sqrt(1 - (t / d) ** 2) - 1) + b,
    "OutCirc": lambda t, b, c, d: c * math.sqrt(1 - (t / d - 1) ** 2) + b,
    "InElastic": elastic_in,
    "OutElastic": elastic_out,
    "InOutElastic": elastic_in_out,
    "InBack": lambda t, b, c, d: c * (t / d) ** 2 * ((S + 1) * t / d - S) + b,
    "OutBack": lambda t, b, c, d: c * ((t / d - 1) ** 2 * ((S + 1) * (t / d - 1) + S) + 1) + b,
    "InOutBack": back_in_out,
    "InBounce": in_bounce,
    "OutBounce": out_bounce,
    "InOutBounce": in_out_bounce,
}
for name in ("Quad", "Cubic", "Quart", "Quint", "Expo", "Circ"):
    CURVES["InOut" + name] = in_out(CURVES["In" + name], CURVES["Out" + name])

if __name__ == "__main__":
    import pathlib

    rows = []
    for name, f in CURVES.items():
        for i in range(0, 21):
            t = i / 20
            rows.append(f"{name} {t:.2f} {f(t, 0.0, 1.0, 1.0):.9f}")
    out = pathlib.Path(__file__).with_suffix(".txt")
    out.write_text("# Written by ease_values.py; do not edit.\n" + "\n".join(rows) + "\n")
