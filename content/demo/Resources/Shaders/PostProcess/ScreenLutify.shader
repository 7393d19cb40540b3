shader Hidden/PostProcess/ScreenLutify
queue 5000
pass Grade
