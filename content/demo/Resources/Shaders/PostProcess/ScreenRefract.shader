shader Hidden/PostProcess/ScreenRefract
queue 5000
pass Refract
