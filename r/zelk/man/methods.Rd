\name{plot.zelk}
\alias{plot.zelk}
\alias{print.zelk}
\alias{summary.zelk}
\alias{print.summary.zelk}
\title{Print, summarise and plot a zelk scaling}
\description{
\code{print} shows the counts kept by screening, the seed and the final fit;
\code{summary} adds the fit per pass, the PRE of the roll calls, means by
party and the first legislators. \code{plot} draws the legislators in the
unit circle coloured by a column (in two or more dimensions, with chosen
cutting lines), or the rank plot (in one dimension, or with
\code{type = "rank"}).
}
\usage{
\method{print}{zelk}(x, ...)
\method{summary}{zelk}(object, n = 10, ...)
\method{print}{summary.zelk}(x, ...)
\method{plot}{zelk}(x, type = c("points", "rank"), colour = "party",
     cutlines = NULL, dims = c(1, 2), ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{zelk}} (or its summary).}
  \item{n}{the number of legislators the summary lists.}
  \item{type}{\code{"points"} for the unit circle, \code{"rank"} for the
    rank plot.}
  \item{colour}{the legislators' column that colours the points.}
  \item{cutlines}{roll calls (names or row numbers of \code{x$rollcalls})
    whose cutting lines are drawn.}
  \item{dims}{the two dimensions shown.}
  \item{...}{not used.}
}
\value{\code{print} returns its argument invisibly, \code{summary} an object
  of class \code{"summary.zelk"}, \code{plot} a \pkg{ggplot2} plot.}
\seealso{\code{\link{zelk}}}
