# The shader GlowMaterial puts on scene meshes that glow.
shader Game/Scene/Glow/Base
queue 2000
pass Forward
