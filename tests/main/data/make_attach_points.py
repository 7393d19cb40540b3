#!/usr/bin/env python3
"""Writes the weapon attach-point file the client command tests play: 60 frames (2 s at 30 fps).
Root 01 hangs on the spine for frames 0-10 and on the object from 11, x = frame number;
root 02 has no spans (the object's node), y = frame number."""
import sys
import xml.etree.ElementTree as ET

FRAMES = 60
POINTS = [
    ("weapon_root_01", [("10", "Bip001 Spine"), ("59", "")], lambda f: f"{f} 0 0"),
    ("weapon_root_02", [], lambda f: f"0 {f} 0"),
]

root = ET.Element("attachpoints", frames=str(FRAMES))
for name, spans, pos in POINTS:
    point = ET.SubElement(root, "point", name=name)
    links = ET.SubElement(point, "links")
    for last, bone in spans:
        ET.SubElement(links, "link", id=last, val=bone)
    frames = ET.SubElement(point, "frames")
    for f in range(FRAMES):
        ET.SubElement(frames, "f", p=pos(f), r="1 0 0 0")
for out in sys.argv[1:]:
    ET.ElementTree(root).write(out, encoding="utf-8", xml_declaration=True)
