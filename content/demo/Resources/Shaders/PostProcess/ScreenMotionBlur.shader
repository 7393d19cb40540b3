shader Hidden/PostProcess/ScreenMotionBlur
queue 5000
pass RadialBlur
