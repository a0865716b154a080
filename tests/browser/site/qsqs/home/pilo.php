<html style="height:100%"><head><title>设计模板</title></head>
<body style="margin:0;background:#ffff00"><div class="power">hadsavembpower</div></body></html>
