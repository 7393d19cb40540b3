shader Hidden/PostProcess/AutoExposure
queue 5000
pass Luminance
pass Downsample
pass Adapt
