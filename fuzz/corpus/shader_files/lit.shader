shader Game/Lit
queue 2000
pass Forward
pass ShadowCaster
