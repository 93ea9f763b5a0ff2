; a template
#define mainheader
@program @version: @description [@echo]
@statfromday.@statfrommonth.@statfromyear - @stattoday.@stattomonth.@stattoyear
@numformat @messages
@messages messages, @totalusers users, @days days
#end
#define bytotallist
@assign @linelength 30
@rightpad @username 20
@leftpad @usersize 8
@num. @username|@usersize @userquote @useraddress @linebytotal
#end
#define topwriterslist
@assign @size @usersize
@numformat @size
@rightpadch @username 20 .
@username @size @linefrom
#end
#DEFINE TopSubjectsList
@centerch @subjectline 30 *
@copy @subjectline 3 2
@subjectline @subjecttotal
#End
