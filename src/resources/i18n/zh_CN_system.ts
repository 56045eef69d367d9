<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>SysSettingsWidget</name>
    <message>
        <source>System Settings</source>
        <translation>系统设置</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>测量</translation>
    </message>
    <message>
        <source>Utility</source>
        <translation>实用工具</translation>
    </message>
    <message>
        <source>UI Display</source>
        <translation>仪器显示</translation>
    </message>
    <message>
        <source>DA</source>
        <translation>D/A</translation>
    </message>
</context>
<context>
    <name>SystemWidget</name>
    <message>
        <source>       Initialize   </source>
        <translation>       初始化   </translation>
    </message>
    <message>
        <source>      Crest Factor  </source>
        <translation>      峰值因数  </translation>
    </message>
    <message>
        <source>      Zero  </source>
        <translation>      归零  </translation>
    </message>
    <message>
        <source>    Auto Name</source>
        <translation>    自动命名</translation>
    </message>
    <message>
        <source>    File Name</source>
        <translation>    文件名</translation>
    </message>
    <message>
        <source>    Path</source>
        <translation>    路径</translation>
    </message>
    <message>
        <source>    Resolution</source>
        <translation>    分辨率</translation>
    </message>
    <message>
        <source>    Save Path</source>
        <translation>    保存位置</translation>
    </message>
    <message>
        <source>   Image Name</source>
        <translation>   图片名</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>6A</source>
        <translation>6A</translation>
    </message>
    <message>
        <source>All Settings will be Initialized.Sure to execute?</source>
        <translation>所有设置都将被初始化，确定执行吗？</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Calibration
Date</source>
        <translation>校准
日期</translation>
    </message>
    <message>
        <source>D/A Output</source>
        <translation>D/A 输出</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>设备 ID</translation>
    </message>
    <message>
        <source>Directory has no permissions to write!</source>
        <translation>目录没有写入权限！</translation>
    </message>
    <message>
        <source>Element %1</source>
        <translation>元件 %1</translation>
    </message>
    <message>
        <source>External Sensor</source>
        <translation>外部传感器</translation>
    </message>
    <message>
        <source>GP-IB</source>
        <translation>GP-IB</translation>
    </message>
    <message>
        <source>Harmonic</source>
        <translation>谐波</translation>
    </message>
    <message>
        <source>Initialize</source>
        <translation>初始化</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>正在初始化...</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>仪器</translation>
    </message>
    <message>
        <source>Mac Address</source>
        <translation>MAC 地址</translation>
    </message>
    <message>
        <source>No Purchased</source>
        <translation>未购买</translation>
    </message>
    <message>
        <source>PC</source>
        <translation>PC</translation>
    </message>
    <message>
        <source>Preference</source>
        <translation>偏好设置</translation>
    </message>
    <message>
        <source>Purchased</source>
        <translation>已购买</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>System
Status</source>
        <translation>系统
状态</translation>
    </message>
    <message>
        <source>System Config</source>
        <translation>系统配置</translation>
    </message>
    <message>
        <source>System Info</source>
        <translation>系统信息</translation>
    </message>
    <message>
        <source>Types</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Voltage/
Current Range</source>
        <translation>电压/
电流额定值</translation>
    </message>
</context>
<context>
    <name>UiDisplayWidget</name>
    <message>
        <source>(A*A)/B</source>
        <translation>(A*A)/B</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>A*B</source>
        <translation>A*B</translation>
    </message>
    <message>
        <source>A+B</source>
        <translation>A+B</translation>
    </message>
    <message>
        <source>A-B</source>
        <translation>A-B</translation>
    </message>
    <message>
        <source>A/(B*B)</source>
        <translation>A/(B*B)</translation>
    </message>
    <message>
        <source>A/B</source>
        <translation>A/B</translation>
    </message>
    <message>
        <source>AV P1</source>
        <translation>AV P1</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>CF I1</source>
        <translation>CF I1</translation>
    </message>
    <message>
        <source>CF U1</source>
        <translation>CF U1</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Display Setting</source>
        <translation>显示设置</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元件</translation>
    </message>
    <message>
        <source>Element/Σ</source>
        <translation>元件/Σ</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Harmonics</source>
        <translation>谐波</translation>
    </message>
    <message>
        <source>MATH</source>
        <translation>MATH</translation>
    </message>
    <message>
        <source>MATH Setting</source>
        <translation>MATH 设置</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>次数</translation>
    </message>
</context>
</TS>
