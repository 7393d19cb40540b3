# The occluder fade (OcclusionManager): the opaque form, and with the keyword VANTOR_ALPHACLIP
# the cutout form for materials from queue 2450 on.
shader Quorvane/Effect/Occlusion
queue 3000
pass Forward
