shader Game/Actor/GhostShadow
queue 3000
pass Ghost
