shader Hidden/PostProcess/S_PostProcess_ScreenGlow
queue 5000
pass Blur
pass Upsample
pass Combine
